#pragma once
// The updater section of the configuration, read once at start-up.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/updater/url.h"

namespace velumo::updater {

enum class InstallMode { kBasicUi, kQuiet, kPassive };

struct WindowsSettings {
  InstallMode install_mode = InstallMode::kPassive;
  std::vector<std::string> installer_args;
};

struct UpdaterSettings {
  std::vector<Url> endpoints;  // parsed templates, asked in this order
  std::string pubkey;          // base64 of a minisign public-key file
  WindowsSettings windows;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// Reads the section (a JSON object). Unknown keys are ignored; the three "dangerous"
// flags also accept their kebab-case spellings. Errors: "missing field `pubkey`",
// type errors, a URL parser message for an unparsable endpoint, and
// "The configured updater endpoint must use a secure protocol like `https`." for a
// non-https endpoint without `dangerousInsecureTransportProtocol`.
[[nodiscard]] Result<UpdaterSettings> read_settings(const nlohmann::json& section);

}  // namespace velumo::updater
