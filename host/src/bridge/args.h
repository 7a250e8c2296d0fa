#pragma once
// Reading a call's arguments with the bridge's exact error texts:
//   "command X missing required key Y"
//   "invalid args `Y` for command `X`: <decoder explanation>"
//   "command X expected a value for key Y but the IPC call used a bytes payload"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "core/json_type.h"  // invalid_type: the mismatch texts the readers use
#include "core/result.h"

namespace velumo::bridge {

[[nodiscard]] std::string invalid_args(std::string_view key, std::string_view command, std::string_view why);

// The raw value of `key`: missing keys and null give nullopt; a bytes payload is an error.
[[nodiscard]] Result<std::optional<nlohmann::json>> arg_value(const InvokeRequest& call, std::string_view key);

// Typed readers. `optional_*` accept a missing key or null.
[[nodiscard]] Result<std::string> required_string(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<std::optional<std::string>> optional_string(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<std::uint32_t> required_u32(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<std::optional<bool>> optional_bool(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<bool> required_bool(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<std::optional<std::uint64_t>> optional_u64(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<nlohmann::json> required_object(const InvokeRequest& call, std::string_view key);
[[nodiscard]] Result<std::int32_t> required_i32(const InvokeRequest& call, std::string_view key);

// A list of [name, value] text pairs (HTTP headers), in the given order; nullopt when absent.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
[[nodiscard]] Result<std::optional<HeaderList>> optional_header_list(const InvokeRequest& call, std::string_view key);

// A channel argument ("__CHANNEL__:<id>"): its id.
[[nodiscard]] Result<std::uint32_t> required_channel(const InvokeRequest& call, std::string_view key);


}  // namespace velumo::bridge
