/*
 * Decodes named JSON members of one bridge call into typed values, and turns a failure into a text
 * naming the operation and the key. Reads begin with find(), or with require() for mandatory
 * members; a bad value's bare explanation is then wrapped by invalid(). The reader holds only a
 * reference to the request, so the request must outlive it.
 */
#include "services/updater/updater_args.h"

#include <limits>

#include "bridge/channel.h"
#include "services/updater/json_read.h"

namespace velumo::updater {
namespace {

// "invalid value: integer `-1`, expected u32" or the type message.
template <class T>
Result<T> read_integer(const nlohmann::json& value, const char* expected) {
  // This test comes first because is_number_integer() is also true for unsigned values. For u32,
  // 4294967296 is one above the maximum and fails here.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(v);
    return fail("invalid value: integer `" + value.dump() + "`, expected " + expected);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    // The v < 0 test shields the cast after it: -5 as an unsigned 64-bit value would be huge and
    // fail the upper bound, although it is a valid i32. For the unsigned types the minimum is 0,
    // so -1 already fails the first comparison.
    if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (v < 0 || static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return static_cast<T>(v);
    }
    return fail("invalid value: integer `" + value.dump() + "`, expected " + expected);
  }
  // Floating-point numbers land here too, so 1.0 is refused instead of being converted.
  return fail(invalid_type_text(value, expected));
}

}  // namespace

std::string missing_key_text(std::string_view operation, std::string_view key) {
  return "command " + std::string(operation) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view operation, std::string_view key, std::string_view explanation) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(operation) + "`: " +
         std::string(explanation);
}

std::string bytes_payload_text(std::string_view operation, std::string_view key) {
  return "command " + std::string(operation) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

ArgReader::ArgReader(const bridge::InvokeRequest& request) : request_(request) {}

Result<const nlohmann::json*> ArgReader::find(std::string_view key) const {
  if (request_.raw_body) return fail(bytes_payload_text(request_.operation, key));
  // Arguments that are not an object have no members, so any key counts as absent.
  if (!request_.args.is_object()) return nullptr;
  auto it = request_.args.find(std::string(key));
  if (it == request_.args.end()) return nullptr;
  // The pointer leads into the request's own JSON. A member holding null gives a non-null pointer
  // to a null value, which is why the optional reads test for both.
  return &*it;
}

Result<const nlohmann::json*> ArgReader::require(std::string_view key) const {
  auto found = find(key);
  if (!found) return found;
  // Only an absent member is missing; a null one passes and is refused later by the caller's type
  // check.
  if (*found == nullptr) return fail(missing_key_text(request_.operation, key));
  return found;
}

std::unexpected<Error> ArgReader::invalid(std::string_view key, std::string_view explanation) const {
  return fail(invalid_args_text(request_.operation, key, explanation));
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
  auto value = require(key);
  if (!value) return std::unexpected(value.error());
  auto n = read_integer<std::uint32_t>(**value, "u32");
  // With -1 under key "rid" of downloadUpdate the full text becomes: invalid args `rid` for
  // command `downloadUpdate`: invalid value: integer `-1`, expected u32.
  if (!n) return invalid(key, n.error().message);
  return n;
}

Result<std::int32_t> ArgReader::i32(std::string_view key) const {
  auto value = require(key);
  if (!value) return std::unexpected(value.error());
  auto n = read_integer<std::int32_t>(**value, "i32");
  if (!n) return invalid(key, n.error().message);
  return n;
}

Result<std::optional<std::uint64_t>> ArgReader::optional_u64(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  // Not given is a success holding an empty optional, distinct from the error returned above.
  if (*value == nullptr || (*value)->is_null()) return std::optional<std::uint64_t>();
  auto n = read_integer<std::uint64_t>(**value, "u64");
  if (!n) return invalid(key, n.error().message);
  return std::optional<std::uint64_t>(*n);
}

Result<std::optional<bool>> ArgReader::optional_bool(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr || (*value)->is_null()) return std::optional<bool>();
  if (!(*value)->is_boolean()) return invalid(key, invalid_type_text(**value, "a boolean"));
  return std::optional<bool>((*value)->get<bool>());
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr || (*value)->is_null()) return std::optional<std::string>();
  if (!(*value)->is_string()) return invalid(key, invalid_type_text(**value, "a string"));
  return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::optional<Headers>> ArgReader::optional_headers(std::string_view key) const {
  auto value = find(key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr || (*value)->is_null()) return std::optional<Headers>();
  const auto& list = **value;
  if (!list.is_array()) return invalid(key, invalid_type_text(list, "a sequence"));
  Headers headers;
  for (const auto& pair : list) {
    if (!pair.is_array()) return invalid(key, invalid_type_text(pair, "a tuple of size 2"));
    // The size must be settled before the indexing below, since reading past the end of a const
    // JSON array is undefined. One bad pair fails the whole list.
    if (pair.size() != 2) return invalid(key, "invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2");
    if (!pair[0].is_string()) return invalid(key, invalid_type_text(pair[0], "a string"));
    if (!pair[1].is_string()) return invalid(key, invalid_type_text(pair[1], "a string"));
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  // An empty list gives a present but empty Headers, unlike null or an absent member.
  return std::optional<Headers>(std::move(headers));
}

Result<std::uint32_t> ArgReader::channel(std::string_view key) const {
  auto value = require(key);
  if (!value) return std::unexpected(value.error());
  // Checked apart from the parse below, so that a non-string gets the type message and a malformed
  // reference gets its own text quoted back.
  if (!(*value)->is_string()) return invalid(key, invalid_type_text(**value, "a string"));
  auto id = bridge::parse_channel_ref(**value);
  if (!id) return invalid(key, "invalid value: string " + (*value)->dump() + ", expected a channel reference");
  return *id;
}

}  // namespace velumo::updater
