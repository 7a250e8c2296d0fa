/*
 * Checks the built-in configuration: each test that reads settings builds its own context from the
 * embedded bundle and the window icon, then compares the window, updater and file-scope parts with
 * fixed values. The icon test reads the pixel buffer directly and needs no context.
 */
#include "core/config_context.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/window_icon.h"
#include "velumo/config_constants.h"

namespace velumo {
namespace {

TEST(Config, ContextCarriesTheBuiltInValues) {
  ConfigContext ctx = build_config_context(assets::embedded_bundle(), window_icon_rgba());
  EXPECT_EQ(ctx.product_name, "Velumo");
  EXPECT_EQ(ctx.version, "1.0.1");
  EXPECT_TRUE(std::regex_match(ctx.identifier, std::regex("[a-z][a-z0-9]*\\.[a-z][a-z0-9]*\\.[a-z][a-z0-9]*")));
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.title, "Velumo");
  EXPECT_EQ(ctx.window.url, "index.html");
  EXPECT_EQ(ctx.window.width, 980);
  EXPECT_EQ(ctx.window.height, 720);
  EXPECT_EQ(ctx.window.min_width, 720);
  EXPECT_EQ(ctx.window.min_height, 560);
  EXPECT_TRUE(ctx.window.center);
  // The pattern above allows exactly two dots, so the first and last enclose one label. In
  // "ab.cd.ef" they stand at 2 and 5, and substr(3, 2) gives "cd".
  EXPECT_EQ(config::kCompany, ctx.identifier.substr(ctx.identifier.find('.') + 1,
                                                      ctx.identifier.rfind('.') - ctx.identifier.find('.') - 1));
}

TEST(Config, UpdaterSectionHasOneHttpsEndpointOnTheServiceHostAndAFullPublicKey) {
  ConfigContext ctx = build_config_context(assets::embedded_bundle(), window_icon_rgba());
  const auto& endpoints = ctx.updater_section.at("endpoints");
  // Stops the test here on a wrong count, before endpoints[0] is read.
  ASSERT_EQ(endpoints.size(), 1u);
  const std::string endpoint = endpoints[0].get<std::string>();
  EXPECT_EQ(endpoint, std::string(config::kServiceBaseUrl) + "/version/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_EQ(ctx.updater_section.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_FALSE(ctx.updater_section.contains("dangerousInsecureTransportProtocol"));
}

TEST(Config, FileScopeAdmitsNothingByDefault) {
  ConfigContext ctx = build_config_context(assets::embedded_bundle(), window_icon_rgba());
  EXPECT_TRUE(ctx.fs_scope.at("allow").empty());
  EXPECT_TRUE(ctx.fs_scope.at("deny").empty());
}

TEST(Config, WindowIconIsOpaqueAtItsCentre) {
  auto icon = window_icon_rgba();
  // Four bytes per pixel, 32 pixels per row: row 16, column 16 starts at byte 2112.
  const std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon[centre + 3], 255);  // alpha
  EXPECT_EQ(icon[3], 0);             // the rounded corner is transparent
}

}  // namespace
}  // namespace velumo
