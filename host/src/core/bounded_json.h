#pragma once
// The one way the host parses JSON that arrives from outside (the page's calls, update
// manifests): the parser keeps its own stack (no recursion), and nesting stops at a fixed
// depth, because copying, printing and destroying a value recurse once per level. Pure;
// any thread.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velumo {

// Levels of arrays and objects a value may have; the container that would open one
// more level ends the parse.
inline constexpr int kMaxJsonDepth = 128;

enum class JsonFault { NotJson, TooDeep };

// Why a parse failed: the fault, and for NotJson the parser's own text (empty when the
// filter dropped the value whole). Compares equal to its fault.
struct JsonError {
  JsonFault fault;
  std::string detail;
  friend bool operator==(const JsonError& error, JsonFault fault) { return error.fault == fault; }
};

// Decides while parsing which values are kept (nlohmann's parser-callback contract:
// depth counts the containers around the event; returning false drops the value).
using JsonFilter = std::function<bool(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed)>;

// Parses `text` as one JSON value. A container at depth `max_depth` stops the parse at
// once (TooDeep), so memory stays bounded by the limit, not by the text's nesting;
// anything that is not JSON (or a value the filter dropped whole) is NotJson.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_bounded_json(std::string_view text,
                                                                          int max_depth = kMaxJsonDepth,
                                                                          const JsonFilter& filter = nullptr);

}  // namespace velumo
