/*
 * Sends URLs through handle_asset_request() and checks status, headers and body of the answer. The
 * first test uses the real embedded bundle, so it covers lookup, decompression and the choice of
 * content type together, and it depends on the asset names of the current front-end build. The
 * second uses a small hand-made table to reach the two failure answers, which differ in whether
 * the lookup or the decompression fails.
 */
#include "assets/asset_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/brotli.h"

namespace velumo::assets {
namespace {

constexpr std::string_view kAppOrigin = "velumo://localhost";

// Returns the first header whose name matches exactly, case included. The marker text keeps a
// missing header apart from one with an empty value.
std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "<absent>";
}

std::string body_text(const AssetResponse& r) { return {r.body.begin(), r.body.end()}; }

// Against the bundle built into the program: the served bytes are dist/'s files.
TEST(AssetHandler, ServesTheEmbeddedBundle) {
  const AssetTable& table = embedded_bundle();
  // An empty starts_with accepts any body. The two missing names both get the document with status
  // 200, but their types differ: .svg is decided by the extension, while for .js the HTML
  // signature of the body wins.
  struct Case {
    std::string_view url, type, starts_with;
  } cases[] = {
      {"velumo://localhost/", "text/html", "<!"},
      {"velumo://localhost/index.html", "text/html", "<!"},
      {"velumo://localhost/assets/index-CYY2xab7.css", "text/css", ""},
      {"velumo://localhost/assets/index-DWNINB_V.js", "text/javascript", ""},
      {"velumo://localhost/missing.svg", "image/svg+xml", "<!"},
      {"velumo://localhost/missing.js", "text/html", "<!"},
  };
  for (const auto& c : cases) {
    AssetResponse r = handle_asset_request(table, c.url, kAppOrigin);
    EXPECT_EQ(r.status, 200) << c.url;
    EXPECT_EQ(r.content_type, c.type) << c.url;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.url;
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "velumo://localhost") << c.url;
    EXPECT_EQ(r.headers.size(), 2u) << "no caching or security headers are added";
    EXPECT_TRUE(body_text(r).starts_with(c.starts_with)) << c.url;
  }
  // The document refers to the two assets by their fixed names.
  const std::string doc = body_text(handle_asset_request(table, "velumo://localhost/", kAppOrigin));
  // When a front-end build changes these names, the document, the bundle and the cases above have
  // to change together.
  EXPECT_NE(doc.find("/assets/index-DWNINB_V.js"), std::string::npos);
  EXPECT_NE(doc.find("/assets/index-CYY2xab7.css"), std::string::npos);
}

TEST(AssetHandler, AnswersFiveHundredWhenNothingCanBeProduced) {
  // A table without the document: the only way to reach the failure answer.
  static const std::uint8_t garbage[] = {1, 2, 3};
  static const AssetEntry entries[] = {{"/broken.js", {garbage, sizeof garbage}}};
  const AssetTable table{entries};
  AssetResponse missing = handle_asset_request(table, "velumo://localhost/nope", kAppOrigin);
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(header(missing, "Content-Type"), "text/plain");
  EXPECT_EQ(header(missing, "Access-Control-Allow-Origin"), "velumo://localhost");
  // The message carries the path as looked up, without its leading slash.
  EXPECT_EQ(body_text(missing), "asset not found: nope");

  // Here the lookup succeeds, so the error text comes from the decompressor and not from the
  // "asset not found" answer.
  AssetResponse corrupt = handle_asset_request(table, "velumo://localhost/broken.js", kAppOrigin);
  EXPECT_EQ(corrupt.status, 500);
  EXPECT_TRUE(body_text(corrupt).starts_with("brotli:")) << body_text(corrupt);
}

}  // namespace
}  // namespace velumo::assets
