/*
 * Turns the updater section of the configuration JSON into UpdaterSettings, stopping at the first
 * error. The flags are read first because the endpoint check depends on one of them; then come the
 * mandatory public key, the Windows options and the endpoints. Absent optional keys leave the
 * struct's defaults, so a section without endpoints gives an empty list.
 */
#include "services/updater/settings.h"

#include "services/updater/json_read.h"

namespace velumo::updater {
namespace {

Result<bool> read_flag(const nlohmann::json& section, const char* name, const char* alias) {
  const bool has_name = section.contains(name);
  const bool has_alias = section.contains(alias);
  // Both spellings together are refused even when their values agree, and the error always gives
  // the main name.
  if (has_name && has_alias) return fail(std::string("duplicate field `") + name + "`");
  if (!has_name && !has_alias) return false;
  const auto& value = section.at(has_name ? name : alias);
  // A present null is not a boolean, so it fails here instead of counting as absent.
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<WindowsSettings> read_windows(const nlohmann::json& value) {
  WindowsSettings out;
  // A null section means the defaults, passive mode and no installer arguments, the same as a
  // missing one.
  if (value.is_null()) return out;
  if (!value.is_object()) return fail(invalid_type(value, "struct WindowsConfig"));
  if (auto it = value.find("installMode"); it != value.end()) {
    if (!it->is_string()) return fail(invalid_type(*it, "a string"));
    const auto mode = it->get<std::string>();
    if (mode == "basicUi") {
      out.install_mode = InstallMode::kBasicUi;
    } else if (mode == "quiet") {
      out.install_mode = InstallMode::kQuiet;
    } else if (mode == "passive") {
      out.install_mode = InstallMode::kPassive;
    } else {
      // The match is exact and case-sensitive: "Quiet" ends up here.
      return fail("unknown variant `" + mode + "`, expected one of `basicUi`, `quiet`, `passive`");
    }
  }
  if (auto it = value.find("installerArgs"); it != value.end()) {
    VELUMO_TRY(args, read_string_list(*it));
    out.installer_args = std::move(args);
  }
  return out;
}

}  // namespace

Result<UpdaterSettings> read_settings(const nlohmann::json& section) {
  if (!section.is_object()) return fail(invalid_type(section, "struct Config"));
  UpdaterSettings out;

  VELUMO_TRY(insecure, read_flag(section, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"));
  VELUMO_TRY(certs, read_flag(section, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"));
  VELUMO_TRY(hostnames, read_flag(section, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"));
  out.dangerous_insecure_transport_protocol = insecure;
  out.dangerous_accept_invalid_certs = certs;
  out.dangerous_accept_invalid_hostnames = hostnames;

  auto pubkey = section.find("pubkey");
  if (pubkey == section.end()) return fail("missing field `pubkey`");
  if (!pubkey->is_string()) return fail(invalid_type(*pubkey, "a string"));
  out.pubkey = pubkey->get<std::string>();

  if (auto it = section.find("windows"); it != section.end()) {
    VELUMO_TRY(windows, read_windows(*it));
    out.windows = std::move(windows);
  }

  if (auto it = section.find("endpoints"); it != section.end()) {
    VELUMO_TRY(texts, read_string_list(*it));
    for (const auto& text : texts) {
      VELUMO_TRY(url, parse_url(text));
      // One endpoint with another scheme fails the whole read, not just that entry, unless the
      // insecure-transport flag was set above.
      if (url.scheme != "https" && !out.dangerous_insecure_transport_protocol) {
        return fail("The configured updater endpoint must use a secure protocol like `https`.");
      }
      out.endpoints.push_back(std::move(url));
    }
  }
  return out;
}

}  // namespace velumo::updater
