#include "services/updater/endpoint_template.h"

#include "core/percent.h"

namespace velumo::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
  return percent_encode(version, [](unsigned char c) { return c < 0x20 || c >= 0x7f || c == '+'; });
}

std::string fill_endpoint_template(std::string_view url, const TemplateValues& values) {
  const std::string version = encode_version_for_url(values.current_version);
  std::string out(url);
  replace_all(out, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(out, "%7B%7Btarget%7D%7D", values.target);
  replace_all(out, "%7B%7Barch%7D%7D", values.arch);
  replace_all(out, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
  replace_all(out, "{{current_version}}", version);
  replace_all(out, "{{target}}", values.target);
  replace_all(out, "{{arch}}", values.arch);
  replace_all(out, "{{bundle_type}}", values.bundle_type);
  return out;
}

}  // namespace velumo::updater
