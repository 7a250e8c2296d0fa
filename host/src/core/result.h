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

// The one way a function forwards an error unchanged: `VELUMO_TRY(name, expr);` declares
// `name` as the value of the Result `expr`, or returns its error from the calling
// function (whose Result type may differ). `VELUMO_TRY_VOID(expr)` does the same for a
// Result<void> or for a Result whose value is not needed.
// (Variadic, so that an expression with commas outside parentheses needs none.)
#define VELUMO_TRY(var, ...)                                                     \
  auto var##_result_ = (__VA_ARGS__);                                            \
  if (!var##_result_) return std::unexpected(std::move(var##_result_).error()); \
  auto var = std::move(*var##_result_)

#define VELUMO_TRY_VOID(...)                                           \
  do {                                                                 \
    if (auto velumo_try_result_ = (__VA_ARGS__); !velumo_try_result_) \
      return std::unexpected(std::move(velumo_try_result_).error());   \
  } while (0)
