/*
 * Finds the bundle entry for a URL in two stages. request_path reduces the URL to a decoded
 * relative path; resolve then tries that path and its fallbacks, each put into the table's key
 * form by normalise_key. As the last fallback is the start page, an unknown path gets that page
 * instead of an error whenever the table holds it.
 */
#include "assets/asset_resolver.h"

#include <vector>

#include "core/percent.h"
#include "core/utf8.h"

namespace velumo::assets {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Replaces each maximal invalid subpart by one U+FFFD, as lossy UTF-8 decoders do.
std::string to_valid_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = utf8_sequence_length(bytes, i);
    if (len > 0) {
      out.append(bytes, i, len);
      i += len;
      continue;
    }
    out += kReplacement;
    // Skip the lead byte and any continuation bytes that belonged to the broken prefix.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The length the lead byte promises, or 1 for a byte that cannot start a sequence. For E2 82
    // 41 it is 3: 82 is skipped with the lead, 41 stops the loop, and the output is one U+FFFD
    // followed by "A".
    std::size_t expect = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    std::size_t k = 1;
    while (k < expect && i + k < bytes.size()) {
      unsigned char n = static_cast<unsigned char>(bytes[i + k]);
      if (n < 0x80 || n > 0xBF) break;
      // The second byte has a narrower range for some leads.
      if (k == 1 && ((c == 0xE0 && n < 0xA0) || (c == 0xED && n > 0x9F) || (c == 0xF0 && n < 0x90) ||
                     (c == 0xF4 && n > 0x8F)))
        break;
      ++k;
    }
    // `k` is at least 1, so the outer loop moves on after every bad byte.
    i += k;
  }
  return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) { return to_valid_utf8(percent_decode_bytes(text)); }

std::string request_path(std::string_view url, std::string_view origin) {
  // Cut before decoding, so an encoded %3F or %23 stays part of the file name.
  std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path;
  if (url.substr(0, origin.size()) == origin) {
    path = url.substr(origin.size());
    // "velumo://localhostX" is another host, not this origin.
    if (!path.empty() && path.front() != '/') path = {};
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  // Tested before the leading "/" goes: a path of "//" is "/" here and returns as an empty string,
  // which resolve still leads to "/index.html" through its third candidate.
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string normalise_key(std::string_view candidate) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is stored too.
  for (std::size_t i = 0; i <= candidate.size(); ++i) {
    if (i == candidate.size() || candidate[i] == '/' || candidate[i] == '\\') {
      std::string_view part = candidate.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  std::string key;
  for (auto part : parts) {
    key += '/';
    key += part;
  }
  return key.empty() ? "/" : key;
}

const AssetEntry* resolve(const AssetTable& table, std::string_view path) {
  const std::string p(path);
  // For "help" the keys tried are "/help", "/help.html", "/help/index.html" and "/index.html".
  for (const std::string& candidate : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    if (const AssetEntry* entry = table.find(normalise_key(candidate))) return entry;
  }
  return nullptr;
}

}  // namespace velumo::assets
