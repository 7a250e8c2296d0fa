/*
 * Turns one named argument of a bridge call into a typed C++ value or an error text. The typed
 * readers fetch through arg_value, directly or by way of their optional twin, so a bytes payload
 * is refused before any type is looked at, and a missing key and a null look alike. The required
 * readers turn that absence into the missing-key text; a wrong type or range goes through
 * invalid_args. Nothing is coerced: the text "5" is not a number and 1 is not a boolean.
 */
#include "bridge/args.h"

#include "bridge/channel.h"

namespace velumo::bridge {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

// The outer Result carries failure and the inner optional absence, so a caller has to test both.
Result<std::optional<nlohmann::json>> arg_value(const InvokeRequest& call, std::string_view key) {
  if (call.raw_body)
    return fail("command " + call.operation + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  // An array or a bare number has no keys, so every key reads as absent here instead of failing.
  if (!call.args.is_object()) return std::optional<nlohmann::json>{};
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return std::optional<nlohmann::json>{};
  return std::optional<nlohmann::json>{*it};
}

namespace {
std::string missing(const InvokeRequest& call, std::string_view key) {
  return "command " + call.operation + " missing required key " + std::string(key);
}
}  // namespace

Result<std::optional<std::string>> optional_string(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return fail(invalid_args(key, call.operation, invalid_type(*v, "a string")));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<std::string> required_string(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, optional_string(call, key));
  // Only absence fails here; an empty string is a value and is passed on.
  if (!v) return fail(missing(call, key));
  return *v;
}

Result<std::uint32_t> required_u32(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return fail(missing(call, key));
  const auto& j = *v;
  // The range is tested before the cast, which would otherwise wrap 4294967296 to 0.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xFFFFFFFFu) return static_cast<std::uint32_t>(j.get<std::uint64_t>());
  // For numbers stored as signed, as a JSON value built from an int is. An unsigned value that
  // failed above fails here too: it is over the limit or, from 2^63 up, reads as negative.
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0 && j.get<std::int64_t>() <= 0xFFFFFFFFll)
    return static_cast<std::uint32_t>(j.get<std::int64_t>());
  // Whole numbers out of range, such as -1, end here; 1.5 gets the type text below.
  if (j.is_number_integer() || j.is_number_unsigned())
    return fail(invalid_args(key, call.operation, "invalid value: integer `" + j.dump() + "`, expected u32"));
  return fail(invalid_args(key, call.operation, invalid_type(j, "u32")));
}

Result<std::optional<bool>> optional_bool(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return std::optional<bool>{};
  if (!v->is_boolean()) return fail(invalid_args(key, call.operation, invalid_type(*v, "a boolean")));
  return std::optional<bool>{v->get<bool>()};
}

Result<bool> required_bool(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, optional_bool(call, key));
  if (!v) return fail(missing(call, key));
  return *v;
}

Result<std::optional<std::uint64_t>> optional_u64(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return std::optional<std::uint64_t>{};
  const auto& j = *v;
  if (j.is_number_unsigned()) return std::optional<std::uint64_t>{j.get<std::uint64_t>()};
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0) return std::optional<std::uint64_t>{static_cast<std::uint64_t>(j.get<std::int64_t>())};
  // Only negative integers are left at this point, since an unsigned value of any size fits.
  if (j.is_number_integer())
    return fail(invalid_args(key, call.operation, "invalid value: integer `" + j.dump() + "`, expected u64"));
  return fail(invalid_args(key, call.operation, invalid_type(j, "u64")));
}

Result<nlohmann::json> required_object(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return fail(missing(call, key));
  if (!v->is_object()) return fail(invalid_args(key, call.operation, invalid_type(*v, "a map")));
  return *v;
}

Result<std::int32_t> required_i32(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return fail(missing(call, key));
  const auto& j = *v;
  // The JSON library counts unsigned numbers as integers too. They are kept out of this branch
  // because 18446744073709551615 read as signed would become -1 and pass the range test.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    const auto n = j.get<std::int64_t>();
    if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<std::int32_t>(n);
  }
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX))
    return static_cast<std::int32_t>(j.get<std::uint64_t>());
  if (j.is_number_integer() || j.is_number_unsigned())
    return fail(invalid_args(key, call.operation, "invalid value: integer `" + j.dump() + "`, expected i32"));
  return fail(invalid_args(key, call.operation, invalid_type(j, "i32")));
}

// One bad entry fails the whole list. Order and repeated names are kept, and an empty array gives
// an empty list, which differs from nullopt.
Result<std::optional<HeaderList>> optional_header_list(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return std::optional<HeaderList>{};
  const auto& list = *v;
  auto invalid = [&](const std::string& why) { return fail(invalid_args(key, call.operation, why)); };
  if (!list.is_array()) return invalid(invalid_type(list, "a sequence"));
  HeaderList headers;
  for (const auto& pair : list) {
    // An object with two members also has size 2, so the array test comes first; the size test
    // then makes the unchecked pair[0] and pair[1] valid.
    if (!pair.is_array()) return invalid(invalid_type(pair, "a tuple of size 2"));
    if (pair.size() != 2) return invalid("invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2");
    if (!pair[0].is_string()) return invalid(invalid_type(pair[0], "a string"));
    if (!pair[1].is_string()) return invalid(invalid_type(pair[1], "a string"));
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return std::optional<HeaderList>{std::move(headers)};
}

Result<std::uint32_t> required_channel(const InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(v, arg_value(call, key));
  if (!v) return fail(missing(call, key));
  const auto& j = *v;
  // Tested here so that a non-string gets the type text, which leaves nullopt from
  // parse_channel_ref to mean malformed text, such as a prefix without digits.
  if (!j.is_string()) return fail(invalid_args(key, call.operation, invalid_type(j, "a string")));
  auto id = parse_channel_ref(j);
  if (!id) return fail(invalid_args(key, call.operation, "invalid value: string " + j.dump() + ", expected a channel reference"));
  return *id;
}

}  // namespace velumo::bridge
