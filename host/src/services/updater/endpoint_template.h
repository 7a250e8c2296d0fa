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

// One value as it goes into the URL: every byte but the unreserved ones (A-Z a-z 0-9 - . _
// ~) percent-encoded, so that no value can add a path step ("/", "\\"), a query ("?",
// "&", "="), a fragment ("#") or an escape of its own ("%"); "+" becomes "%2B".
[[nodiscard]] std::string encode_url_value(std::string_view value);

// Replaces, in this order, the percent-encoded spellings ("%7B%7Bcurrent_version%7D%7D",
// target, arch, bundle_type) and then the plain ones ("{{current_version}}", …), each value
// encoded with encode_url_value. The URL parser encodes the braces in a path but not in a
// query, so both occur. A value of dots only ("." or "..") stays a path step however it is
// encoded: check_for_update refuses such a target before it fills the template.
[[nodiscard]] std::string fill_endpoint_template(std::string_view url, const TemplateValues& values);

}  // namespace velumo::updater
