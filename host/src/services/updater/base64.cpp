/*
 * Converts between bytes and padded base64 text, with both directions working from one alphabet
 * string whose inverse table is built at compile time. Decoding checks the whole text before it
 * unpacks a single bit, so an error never follows partial output. Encoding has no error path: it
 * takes three bytes at a time and pads what is left.
 */
#include "services/updater/base64.h"

#include <array>

namespace velumo::updater {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: a symbol's byte indexes its 6-bit value ('A' gives 0, '/' gives 63), and -1
// marks a byte outside the alphabet.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Symbols run up to the first "="; everything after it must be padding.
  std::size_t symbols = 0;
  while (symbols < text.size() && text[symbols] != '=') {
    auto byte = static_cast<unsigned char>(text[symbols]);
    if (kTable[byte] < 0) return fail(symbol_error("Invalid symbol ", byte, symbols));
    ++symbols;
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    if (text[i] != '=') {
      // Padding followed by data: the "=" stands where a symbol belongs.
      return fail(symbol_error("Invalid symbol ", '=', symbols));
    }
  }
  // Four symbols carry three bytes. Two left over carry one byte and three carry two, but a single
  // one holds 6 bits, too few for a byte.
  std::size_t rem = symbols % 4;
  if (rem == 1) return fail("Invalid input length: " + std::to_string(symbols));
  std::size_t padding = text.size() - symbols;
  std::size_t due = rem == 0 ? 0 : 4 - rem;
  if (padding != due) return fail("Invalid padding");

  // Leftover low bits must be zero, or several texts would decode to the same bytes. "Zg==" passes
  // (g is 32, 32 & 0x0f is 0); "Zh==" fails at offset 1 (33 & 0x0f is 1).
  if (rem != 0) {
    std::size_t last = symbols - 1;
    int value = kTable[static_cast<unsigned char>(text[last])];
    int unused_mask = rem == 2 ? 0x0f : 0x03;
    if (value & unused_mask) {
      return fail(symbol_error("Invalid last symbol ", static_cast<unsigned char>(text[last]), last));
    }
  }

  std::vector<std::uint8_t> out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Old bits fall off the top of the unsigned acc; at most the low 12 are still pending.
    acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One byte fills two symbols, the second padded with zero bits: 0x66 gives 25 and 32, "Zg==".
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace velumo::updater
