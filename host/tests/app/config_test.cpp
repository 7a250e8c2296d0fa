/*
 * Builds the configuration context from the embedded asset bundle, the window icon and an
 * installer stamp, and holds the result against literal values. The context has two layers: raw
 * sections (updater_section, fs_scope) and typed values made for the services (updater_settings,
 * updater_context, fs_allow, fs_deny). The tests first pin the raw layer, then check that the
 * typed layer agrees with it, so a change to one without the other fails here. Apart from the icon
 * test, which reads the pixels directly, the tests get a fresh context from built() and share no
 * state.
 */
#include "app/config_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string_view>

#include "core/window_icon.h"
#include "velumo/config_constants.h"

namespace velumo {
namespace {

// The context as the program builds it (the test build is not packaged: no installer kind).
ConfigContext built(std::string_view installer_stamp = "") {
  auto context = build_config_context(assets::embedded_bundle(), window_icon_rgba(), installer_stamp);
  // ASSERT_* macros need a function that returns void, so the builder's message is recorded as a
  // non-fatal failure instead.
  if (!context) ADD_FAILURE() << context.error().message;
  return std::move(context).value();
}

TEST(Config, ContextCarriesTheBuiltInValues) {
  ConfigContext ctx = built();
  EXPECT_EQ(ctx.product_name, "Velumo");
  EXPECT_EQ(ctx.version, "1.0.1");
  // Three lower-case parts, each starting with a letter and joined by dots. The substring check at
  // the end of this test relies on those two dots.
  EXPECT_TRUE(std::regex_match(ctx.identifier, std::regex("[a-z][a-z0-9]*\\.[a-z][a-z0-9]*\\.[a-z][a-z0-9]*")));
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.title, "Velumo");
  EXPECT_EQ(ctx.window.url, "index.html");
  EXPECT_EQ(ctx.window.width, 980);
  EXPECT_EQ(ctx.window.height, 720);
  EXPECT_EQ(ctx.window.min_width, 720);
  EXPECT_EQ(ctx.window.min_height, 560);
  EXPECT_TRUE(ctx.window.center);
  // Cuts out the middle part of the identifier: for "aa.bbb.c" the dots are at 2 and 6, so
  // substr(3, 3) gives "bbb".
  EXPECT_EQ(config::kCompany, ctx.identifier.substr(ctx.identifier.find('.') + 1,
                                                      ctx.identifier.rfind('.') - ctx.identifier.find('.') - 1));
}

TEST(Config, UpdaterSectionHasOneHttpsEndpointOnTheServiceHostAndAFullPublicKey) {
  ConfigContext ctx = built();
  const auto& endpoints = ctx.updater_section.at("endpoints");
  // Fatal, because the next step reads element 0.
  ASSERT_EQ(endpoints.size(), 1u);
  const std::string endpoint = endpoints[0].get<std::string>();
  // The {{...}} placeholders must still be unexpanded in the section; they stand in the text
  // literally.
  EXPECT_EQ(endpoint, std::string(config::kServiceBaseUrl) + "/version/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_EQ(ctx.updater_section.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_FALSE(ctx.updater_section.contains("dangerousInsecureTransportProtocol"));
}

TEST(Config, FileScopeAdmitsNothingByDefault) {
  ConfigContext ctx = built();
  EXPECT_TRUE(ctx.fs_scope.at("allow").empty());
  EXPECT_TRUE(ctx.fs_scope.at("deny").empty());
}

// The services are built from these values and nothing else (app/host_services.cpp).
TEST(Config, TheServicesGetTheConfiguredValues) {
  ConfigContext ctx = built();
  const auto& settings = ctx.updater_settings;
  ASSERT_EQ(settings.endpoints.size(), ctx.updater_section.at("endpoints").size());
  // Compares just the part in front of the placeholders, so the way to_string() writes braces does
  // not matter here.
  EXPECT_TRUE(settings.endpoints[0].to_string().starts_with(std::string(config::kServiceBaseUrl) + "/version/"))
      << settings.endpoints[0].to_string();
  EXPECT_EQ(settings.pubkey, ctx.updater_section.at("pubkey").get<std::string>());
  EXPECT_FALSE(settings.dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings.dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings.dangerous_accept_invalid_hostnames);

  const auto& updater = ctx.updater_context;
  EXPECT_EQ(updater.platform, updater::Platform::kLinux);
  EXPECT_EQ(updater.target, "linux");
  EXPECT_EQ(updater.arch, updater::build_arch());
  EXPECT_EQ(updater.product_name, ctx.product_name);
  EXPECT_EQ(updater.current_version.to_string(), ctx.version);
  EXPECT_EQ(updater.user_agent, "velumo-updater/" + ctx.version);
  EXPECT_TRUE(updater.args.empty());  // the command line is the service's to add

  // The raw lists are JSON arrays; they are converted to string vectors so that both order and
  // content are compared.
  EXPECT_EQ(ctx.fs_allow, ctx.fs_scope.at("allow").get<std::vector<std::string>>());
  EXPECT_EQ(ctx.fs_deny, ctx.fs_scope.at("deny").get<std::vector<std::string>>());
}

// The installer kind is the packaging step's stamp, never a default of another platform.
TEST(Config, InstallerKindIsWhatThePackagingStepStamped) {
  // An empty stamp gives no kind, and matching is case-sensitive: "deb" is known while "DEB" gives
  // no kind rather than an error.
  const std::vector<std::pair<std::string_view, std::optional<updater::InstallerKind>>> cases = {
      {"", std::nullopt},
      {"deb", updater::InstallerKind::kDeb},
      {"appimage", updater::InstallerKind::kAppImage},
      {"nsis", updater::InstallerKind::kNsis},
      {"DEB", std::nullopt},
  };
  for (const auto& [stamp, kind] : cases) EXPECT_EQ(built(stamp).updater_context.installer_kind, kind) << stamp;
}

TEST(Config, WindowIconIsOpaqueAtItsCentre) {
  auto icon = window_icon_rgba();
  // Four bytes a pixel, 32 pixels a row: row 16, column 16 is pixel 528, which starts at byte
  // 2112, so its alpha is byte 2115.
  const std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon[centre + 3], 255);  // alpha
  EXPECT_EQ(icon[3], 0);             // the rounded corner is transparent
}

}  // namespace
}  // namespace velumo
