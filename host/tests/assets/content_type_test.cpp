/*
 * Feeds pairs of path and body to content_type_for() and checks the type chosen. The order of the
 * decision is the point: an .svg extension wins outright, then a signature found in the body, then
 * the extension, with text/html as the last resort. Many signature cases use the extensionless
 * path "x", which would give text/html on its own, so another result proves that the signature was
 * recognised. The tar signature has a separate test because it lies deep in the data.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace velumo::assets {
namespace {

// A view without a copy: the string behind it must outlive the use of the span. The cast is needed
// because char and uint8_t are distinct types.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ContentType, ChoosesBySvgThenSignatureThenExtension) {
  const std::string html = "<!DOCTYPE html>\n<html lang=\"cs\">";
  const std::string css = ":root{--bg:#0f1115}";
  const std::string js = "(function(){const t=document.createElement(\"link\").relList;})();";
  // Bodies containing zero bytes are built with an explicit length, as a plain literal would end
  // at the first zero. Some literals are split in two because a hex escape takes in every hex
  // digit that follows: "\x7F" "ELF" written as one would read the E as part of the escape. The
  // three RIFF bodies differ just from byte 8 on, where the actual format is named.
  struct Case {
    std::string_view path;
    std::string body;
    std::string_view type;
  } cases[] = {
      {"index.html", html, "text/html"},
      {"assets/index-CYY2xab7.css", css, "text/css"},
      {"assets/index-DWNINB_V.js", js, "text/javascript"},
      {"missing.png", html, "text/html"},        // the body's signature decides
      {"missing.svg", html, "image/svg+xml"},    // .svg by extension first
      {"missing.js", html, "text/html"},         // the document under a script's name
      {"x.png", std::string("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {"x.bin", std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
      {"x", std::string("GIF89a..", 8), "image/gif"},
      {"x", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"x", std::string("RIFF\0\0\0\0WAVEfmt ", 16), "audio/x-wav"},
      {"x", std::string("RIFF\0\0\0\0AVI LIST", 16), "video/x-msvideo"},
      {"x", std::string("\0\0\0\x18" "ftypmp42", 12), "video/mp4"},
      {"x", std::string("PK\x03\x04", 4), "application/zip"},
      {"x", std::string("\x1F\x8B\x08", 3), "application/gzip"},
      {"x", std::string("MZ\x90\0", 4), "application/vnd.microsoft.portable-executable"},
      {"x", std::string("\x7F" "ELF", 4), "application/x-executable"},
      {"x", std::string("ID3\x03", 4), "audio/mpeg"},
      {"x", std::string("OggS", 4), "audio/ogg"},
      {"x", std::string("wOF2", 4), "font/woff2"},
      {"x", std::string("%PDF-1.7", 8), "application/pdf"},
      {"x.txt", std::string("<?xml version=\"1.0\"?>"), "text/xml"},
      {"x.json", std::string("  <HTML>"), "text/html"},        // case-insensitive, after white space
      {"x.json", std::string("<htmlx"), "application/json"},   // tag must end with space or ">"
      {"x.css", std::string("\xEF\xBB\xBF" "body{}", 9), "text/css"},  // text/plain signature falls through
      {"notes.txt", std::string("hello"), "text/plain"},
      {"data.csv", "a,b", "text/csv"},
      {"favicon.ico", std::string("\0\0\x01\0", 4), "image/vnd.microsoft.icon"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.styl", "a", "text/css"},
      {"noext", "plain words", "text/html"},     // no extension → "text/html"
      {"archive.tar.unknown", "abc", "text/html"},
      {"", "", "text/html"},
  };
  // The body is printed too, since many cases share the path "x".
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, bytes(c.body)), c.type) << c.path << " / " << c.body;
}

TEST(ContentType, TarSignatureSitsAtOffset257) {
  std::string tar(300, '\0');
  // The mark fills bytes 257 to 261, so at least 262 bytes are needed; the cut to 260 below leaves
  // just "ust".
  tar.replace(257, 5, "ustar");
  EXPECT_EQ(sniff_signature(bytes(tar)), "application/x-tar");
  EXPECT_EQ(sniff_signature(bytes(tar.substr(0, 260))), "");  // too short to hold it
}

}  // namespace
}  // namespace velumo::assets
