#pragma once

// The invoke key every bridge test's gate and page channel are made with (any 20 characters
// do; the gate only compares it).

namespace velumo::test {

inline constexpr const char* kInvokeKey = "0123456789abcdefghij";

}  // namespace velumo::test
