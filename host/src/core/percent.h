#pragma once
// Percent-decoding shared by the asset handler, the bridge and the file service.
#include <string>
#include <string_view>

namespace velumo {

// Decodes "%XX" escapes to raw bytes; an incomplete or non-hex escape stays as typed.
// The result may be any bytes, valid UTF-8 or not.
[[nodiscard]] std::string percent_decode_bytes(std::string_view text);

}  // namespace velumo
