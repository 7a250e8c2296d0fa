#pragma once
// Reading bridge arguments with the bridge's argument error texts:
//   "command X missing required key Y"
//   "invalid args `Y` for command `X`: <decoder explanation>"
//   "command X expected a value for key Y but the IPC call used a bytes payload"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "core/result.h"
#include "services/updater/http_client.h"

namespace velumo::updater {

[[nodiscard]] std::string missing_key_text(std::string_view operation, std::string_view key);
[[nodiscard]] std::string invalid_args_text(std::string_view operation, std::string_view key,
                                            std::string_view explanation);
[[nodiscard]] std::string bytes_payload_text(std::string_view operation, std::string_view key);

// Reads the named members of a call's JSON arguments. An absent member (or null for an
// optional one) is "not given"; a raw-body call fails every read with the bytes-payload text.
class ArgReader {
 public:
  explicit ArgReader(const bridge::InvokeRequest& request);

  [[nodiscard]] Result<std::uint32_t> u32(std::string_view key) const;
  [[nodiscard]] Result<std::int32_t> i32(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  [[nodiscard]] Result<std::optional<bool>> optional_bool(std::string_view key) const;
  [[nodiscard]] Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // A list of [name, value] text pairs.
  [[nodiscard]] Result<std::optional<Headers>> optional_headers(std::string_view key) const;
  // A channel argument ("__CHANNEL__:<id>"): its id.
  [[nodiscard]] Result<std::uint32_t> channel(std::string_view key) const;

 private:
  // The member, nullptr when absent; an error for a raw-body call.
  [[nodiscard]] Result<const nlohmann::json*> find(std::string_view key) const;
  [[nodiscard]] Result<const nlohmann::json*> require(std::string_view key) const;
  [[nodiscard]] std::unexpected<Error> invalid(std::string_view key, std::string_view explanation) const;

  const bridge::InvokeRequest& request_;
};

}  // namespace velumo::updater
