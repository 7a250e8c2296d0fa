/*
 * Turns an endpoint template into a request URL: the four values are encoded first, then each
 * placeholder spelling is swapped for its encoded value, with one pass over the whole text per
 * spelling.
 */
#include "services/updater/endpoint_template.h"

#include "core/percent.h"

namespace velumo::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Stepping over the inserted value keeps this pass from matching inside it, and lets the loop
    // end even if the value holds the placeholder itself.
    pos += to.size();
  }
}

}  // namespace

std::string encode_url_value(std::string_view value) {
  return percent_encode(value, [](unsigned char c) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    // True asks for encoding. The explicit ASCII ranges do not depend on the locale; "1.2.0+5"
    // becomes "1.2.0%2B5".
    return !unreserved;
  });
}

std::string fill_endpoint_template(std::string_view url, const TemplateValues& values) {
  const std::string version = encode_url_value(values.current_version);
  const std::string target = encode_url_value(values.target);
  const std::string arch = encode_url_value(values.arch);
  const std::string bundle_type = encode_url_value(values.bundle_type);
  std::string out(url);
  replace_all(out, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(out, "%7B%7Btarget%7D%7D", target);
  replace_all(out, "%7B%7Barch%7D%7D", arch);
  replace_all(out, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(out, "{{current_version}}", version);
  replace_all(out, "{{target}}", target);
  replace_all(out, "{{arch}}", arch);
  replace_all(out, "{{bundle_type}}", bundle_type);
  return out;
}

}  // namespace velumo::updater
