#pragma once
// Errors as values at module boundaries. An Error carries the exact text the page
// receives as the rejection of its bridge call.
#include <expected>
#include <string>
#include <utility>

namespace velumo {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail("text");`
[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace velumo
