#pragma once
// Filling an endpoint template ("…/{{target}}/{{arch}}/{{current_version}}").
#include <string>
#include <string_view>

namespace velumo::updater {

struct TemplateValues {
  std::string current_version;  // semantic-version text, not yet encoded
  std::string target;           // "windows" or the check's `target`
  std::string arch;             // "x86_64"
  std::string bundle_type;      // installer kind name, or "unknown"
};

// Percent-encodes bytes 0x00-0x1F, 0x7F, 0x80 and above, and "+" ("%2B").
[[nodiscard]] std::string encode_version_for_url(std::string_view version);

// Replaces, in this order, the percent-encoded spellings ("%7B%7Bcurrent_version%7D%7D",
// target, arch, bundle_type) and then the plain ones ("{{current_version}}", …). The
// URL parser encodes the braces in a path but not in a query, so both occur.
[[nodiscard]] std::string fill_endpoint_template(std::string_view url, const TemplateValues& values);

}  // namespace velumo::updater
