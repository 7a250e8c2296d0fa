/*
 * Feeds JSON sections to the reader of the updater settings and checks either the record it
 * returns or the exact text of its error. The accepted sections cover the defaults and the two
 * spellings of the switches; the refused ones are listed in a table.
 */
#include "services/updater/settings.h"

#include <gtest/gtest.h>

namespace velumo::updater {
namespace {

using nlohmann::json;

TEST(SettingsTest, ReadsTheShippedSectionWithDefaults) {
  // The unknown key, here with an object as its value, is skipped and does not make the section
  // fail.
  auto s = read_settings(json::parse(R"({
      "endpoints": ["https://api.qov.cz/version/{{target}}/{{arch}}/{{current_version}}"],
      "pubkey": "abc", "unknownKey": {"anything": true}})"));
  ASSERT_TRUE(s.has_value()) << s.error().message;
  ASSERT_EQ(s->endpoints.size(), 1u);
  // Endpoints are kept as parsed URLs, so the braces in a path come out percent-encoded. Whoever
  // fills in the template has to look for that form too.
  EXPECT_EQ(s->endpoints[0].to_string(),
            "https://api.qov.cz/version/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D");
  EXPECT_EQ(s->pubkey, "abc");
  // From here on the expected values are defaults, since the section has neither a `windows`
  // record nor any of the switches.
  EXPECT_EQ(s->windows.install_mode, InstallMode::kPassive);
  EXPECT_TRUE(s->windows.installer_args.empty());
  EXPECT_FALSE(s->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(s->dangerous_accept_invalid_certs);
  EXPECT_FALSE(s->dangerous_accept_invalid_hostnames);
}

TEST(SettingsTest, WindowsRecordAndAliases) {
  // Mixes dashed and camelCase switch names. The plain http endpoint goes with the first switch; a
  // section without it is refused in the test below.
  auto s = read_settings(json::parse(R"({
      "pubkey": "k", "windows": {"installMode": "quiet", "installerArgs": ["/D=C:\\x"]},
      "dangerous-insecure-transport-protocol": true, "dangerousAcceptInvalidCerts": true,
      "dangerous-accept-invalid-hostnames": true, "endpoints": ["http://localhost:8080/u"]})"));
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->windows.install_mode, InstallMode::kQuiet);
  EXPECT_EQ(s->windows.installer_args, std::vector<std::string>{"/D=C:\\x"});
  EXPECT_TRUE(s->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(s->dangerous_accept_invalid_certs);
  EXPECT_TRUE(s->dangerous_accept_invalid_hostnames);
}

TEST(SettingsTest, Errors) {
  // One bad endpoint spoils the whole section, even after a good one. A single string is not taken
  // as a list of one.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"endpoints":["http://api.qov.cz/v"],"pubkey":"k"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints":["https://a/v","ftp://b/v"],"pubkey":"k"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints":["not a url"],"pubkey":"k"})", "relative URL without a base"},
      {R"({"endpoints":[]})", "missing field `pubkey`"},
      {R"({"pubkey":"k","windows":{"installMode":"loud"}})",
       "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey":"k","dangerousAcceptInvalidCerts":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey":"k","endpoints":"https://a"})", "invalid type: string \"https://a\", expected a sequence"},
  };
  for (const auto& [section, message] : cases) {
    auto s = read_settings(json::parse(section));
    // Stops here when the section was accepted, because there would be no error to read on the
    // next line.
    ASSERT_FALSE(s.has_value()) << section;
    EXPECT_EQ(s.error().message, message) << section;
  }
}

}  // namespace
}  // namespace velumo::updater
