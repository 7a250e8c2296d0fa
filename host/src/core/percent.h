#pragma once
// Percent-encoding and -decoding shared by the asset handler, the bridge, the file
// service and the updater's URLs. Pure; any thread.
#include <string>
#include <string_view>

namespace velumo {

// Decodes "%XX" escapes to raw bytes; an incomplete or non-hex escape stays as typed.
// The result may be any bytes, valid UTF-8 or not.
[[nodiscard]] std::string percent_decode_bytes(std::string_view text);

// Writes each byte for which `escape(byte)` holds as "%XX" (upper-case hex), others as
// they are.
template <class Escape>
[[nodiscard]] std::string percent_encode(std::string_view text, Escape&& escape) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace velumo
