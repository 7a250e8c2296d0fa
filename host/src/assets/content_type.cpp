/*
 * Chooses the MIME type of an asset from its bytes first and its name second. content_type_for
 * sends ".svg" paths straight to the extension table; other bodies go through the binary
 * signatures and then a check for HTML and XML openings. The extension decides when these find
 * nothing or only plain text. An extension without a row gives text/html, so a type is always
 * returned.
 */
#include "assets/content_type.h"

#include <array>
#include <cctype>

namespace velumo::assets {
namespace {

// One row of the signature table: it matches when `magic` stands exactly `offset` bytes into the
// body.
struct Signature {
  std::size_t offset;
  // Rows use the sv suffix to keep embedded zero bytes. A plain literal would stop at the first
  // one, leaving the icon signature empty and so matching every body.
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Binary signatures, checked in order; the first match wins.
constexpr std::array kSignatures{
    // images
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heif"},
    Signature{0, "\x00\x00\x00\x0CjXL \r\n\x87\n"sv, "image/jxl"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    // archives
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "\xFD" "7zXZ\x00"sv, "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    // executables and binaries
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\x7F" "ELF"sv, "application/x-executable"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
    Signature{0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
    // audio
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{8, "WAVE"sv, "audio/x-wav"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{4, "ftypM4A"sv, "audio/m4a"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    // video
    Signature{8, "AVI "sv, "video/x-msvideo"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{4, "ftypqt"sv, "video/quicktime"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "FLV"sv, "video/x-flv"},
    Signature{0, "\x00\x00\x01\xBA"sv, "video/mpeg"},
    Signature{0, "\x00\x00\x01\xB3"sv, "video/mpeg"},
    // documents
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!"sv, "application/postscript"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{0, "\xEF\xBB\xBF"sv, "text/plain"},
};

// Leading tags that mark an HTML document (case-insensitive, after white space),
// each followed by a space or ">" to count.
constexpr std::array kHtmlTags{"<!doctype html"sv, "<html"sv, "<head"sv, "<script"sv, "<iframe"sv,
                               "<h1"sv, "<div"sv, "<font"sv, "<table"sv, "<a"sv, "<style"sv,
                               "<title"sv, "<b"sv, "<body"sv, "<br"sv, "<p"sv, "<!--"sv};

// The size check keeps the loop inside the body: the tar row, 5 bytes at offset 257, needs at
// least 262 bytes.
bool starts_with_at(std::span<const std::uint8_t> body, std::size_t offset, std::string_view magic) {
  if (body.size() < offset + magic.size()) return false;
  // The cast matters where char is signed: the 0x89 that opens a PNG would otherwise be negative
  // and never equal the body's byte.
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (body[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

// Recognises markup by its first tag after leading white space; an empty result means nothing was
// recognised.
std::string_view sniff_text(std::span<const std::uint8_t> body) {
  std::size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r' || body[i] == '\f'))
    ++i;
  auto rest = body.subspan(i);
  // Only the body's bytes are lowered, so the tags passed in must be written in lower case.
  auto matches_ci = [&](std::string_view tag) {
    if (rest.size() < tag.size()) return false;
    for (std::size_t k = 0; k < tag.size(); ++k)
      if (std::tolower(rest[k]) != static_cast<unsigned char>(tag[k])) return false;
    return true;
  };
  for (auto tag : kHtmlTags) {
    if (!matches_ci(tag)) continue;
    // A comment opening counts whatever follows it, as in "<!--x".
    if (tag == "<!--") return "text/html";
    // The following character keeps "<a" from claiming "<article>". A miss goes on to later tags:
    // "<body>" fails at "<b", where "o" follows, and matches at "<body". A tag that ends the body
    // does not count.
    if (rest.size() > tag.size() && (rest[tag.size()] == ' ' || rest[tag.size()] == '>')) return "text/html";
  }
  if (matches_ci("<?xml")) return "text/xml";
  return {};
}

}  // namespace

std::string_view sniff_signature(std::span<const std::uint8_t> body) {
  // Row order carries meaning: "ftypavif", "ftypheic", "ftypM4A" and "ftypqt" stand before the
  // bare "ftyp", which would otherwise report them all as video/mp4.
  for (const auto& sig : kSignatures)
    if (starts_with_at(body, sig.offset, sig.magic)) {
      // "RIFF" containers: WEBP/WAVE/AVI are told apart by the form type at offset 8.
      if (sig.offset == 8 && !starts_with_at(body, 0, "RIFF")) continue;
      return sig.type;
    }
  // Text is examined only after every binary signature has failed, so a body that opens with a
  // UTF-8 byte order mark never gets here.
  return sniff_text(body);
}

std::string_view type_from_extension(std::string_view path) {
  // Only the last dot counts: "app.min.js" gives "js". Without a dot the whole path is compared,
  // and a dot in a folder name, as in "v1.2/readme", gives "2/readme", which has no row.
  std::size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTable[] = {
      {"bin", "application/octet-stream"}, {"css", "text/css"}, {"less", "text/css"},
      {"sass", "text/css"}, {"styl", "text/css"}, {"csv", "text/csv"}, {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"},
      {"rtf", "application/rtf"}, {"svg", "image/svg+xml"}, {"txt", "text/plain"},
  };
  // The comparison is exact and case-sensitive, so new rows need the extension as the bundle's
  // paths spell it, without the dot.
  for (const auto& row : kTable)
    if (row.ext == ext) return row.type;
  return "text/html";
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
  // Decided by name because SVG is text: sniffing would call one that opens with "<?xml" text/xml,
  // and one that opens with a comment text/html.
  if (path.ends_with(".svg")) return std::string(type_from_extension(path));
  // The bytes outrank the name: JPEG data stored as "a.png" is served as image/jpeg.
  std::string_view sniffed = sniff_signature(body);
  // The only signature giving text/plain is the byte order mark, which tells nothing about the
  // format, so a marked "app.css" still becomes text/css through its extension.
  if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
  return std::string(type_from_extension(path));
}

}  // namespace velumo::assets
