/*
 * Feeds JSON response bodies through the steps the updater takes: parse_json_body turns text into
 * a document, read_manifest turns that into a typed manifest, and choose_package picks the
 * download for a list of platform keys. A manifest comes in two forms, one package at the top
 * level or a map of packages by platform, and the tests cover both and what happens when they
 * meet. Error texts are compared word for word where they are the updater's own.
 */
#include "services/updater/manifest.h"

#include <gtest/gtest.h>

namespace velumo::updater {
namespace {

// Joins the two reading steps and passes a parse error on unchanged, so a test sees the first
// failure whichever step it comes from.
Result<UpdateManifest> read(const std::string& body) {
  auto doc = parse_json_body(body);
  if (!doc) return std::unexpected(doc.error());
  return read_manifest(*doc);
}

// Ordered by preference, with the more specific key first.
const std::vector<std::string> kKeys = {"windows-x86_64-nsis", "windows-x86_64"};

TEST(ManifestTest, DynamicFormWithLeadingVs) {
  // Any run of lower-case v is taken off before the version is parsed, so "vv1.2.0" reads as
  // 1.2.0.
  for (const char* version : {"v1.2.0", "vv1.2.0", "1.2.0"}) {
    auto m = read(std::string(R"({"version":")") + version + R"(","url":"https://h/p.exe","signature":"c2ln"})");
    ASSERT_TRUE(m.has_value()) << version << ": " << m.error().message;
    EXPECT_EQ(m->version.to_string(), "1.2.0");
    // The top-level form fills package and leaves platforms unset; later code can tell the forms
    // apart by that.
    ASSERT_TRUE(m->package);
    EXPECT_EQ(m->package->url.to_string(), "https://h/p.exe");
    EXPECT_FALSE(m->platforms);
  }
  // A capital V is not stripped, so the version parser meets it and refuses.
  EXPECT_FALSE(read(R"({"version":"V1.2.0","url":"https://h/p","signature":"s"})").has_value());
}

TEST(ManifestTest, NameIsAnAliasOfVersion) {
  auto m = read(R"({"name":"1.3.0","url":"https://h/p","signature":"s","extra":[1,2]})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->version.to_string(), "1.3.0");
  // Fields the reader does not know are kept in raw with their values.
  EXPECT_EQ(m->raw["extra"], nlohmann::json::array({1, 2}));
}

TEST(ManifestTest, ReadErrors) {
  // "name" and "version" count as one field, so giving both is a duplicate even when the values
  // agree. A missing url or signature reads differently by place: "was not set on the updater
  // response" at the top level, "missing field" inside a platform entry.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"url":"https://h/p","signature":"s"})", "missing field `version`"},
      {R"({"version":"1.0.0","name":"1.0.0","url":"https://h/p","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"1.0.0","version":"1.0.1","url":"https://h/p","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"1.0.0","url":"https://h/p","url":"https://h/q","signature":"s"})", "duplicate field `url`"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s","signature":"t"}}})",
       "duplicate field `signature`"},
      {R"({"version":"1.0.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://h/p"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","pub_date":"yesterday","url":"https://h/p","signature":"s"})",
       "invalid value for `pub_date`: invalid character while reading year"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"signature":"s"}}})", "missing field `url`"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/p"}}})", "missing field `signature`"},
      {R"({"version":1,"url":"https://h/p","signature":"s"})", "invalid type: integer `1`, expected a string"},
      {R"([1])", "invalid type: sequence, expected struct UpdateManifest"},
      {R"({"version":"1.0","url":"https://h/p","signature":"s"})",
       "invalid value for `version`: unexpected end of input while parsing minor version number"},
      {R"({"version":"1.0.0","url":"/relative","signature":"s"})",
       "invalid value for `url`: relative URL without a base"},
  };
  for (const auto& [body, message] : cases) {
    auto m = read(body);
    ASSERT_FALSE(m.has_value()) << body;
    EXPECT_EQ(m.error().message, message) << body;
  }
}

TEST(ManifestTest, DuplicatesOutsideKnownFieldsAreIgnored) {
  // Only repeats of fields the manifest uses are errors; the repeated "x" is let through.
  EXPECT_TRUE(read(R"({"version":"1.0.0","x":1,"x":2,"url":"https://h/p","signature":"s"})").has_value());
}

TEST(ManifestTest, NotJsonIsABodyError) {
  auto doc = parse_json_body("<html>");
  ASSERT_FALSE(doc.has_value());
  // Only the prefix is compared, since what follows is the detail of the parse error.
  EXPECT_TRUE(doc.error().message.starts_with("error decoding response body: ")) << doc.error().message;
}

// A hostile endpoint's deeply nested body once overflowed the stack when the manifest was
// copied; nesting now stops at 128 levels, far above any real manifest.
TEST(ManifestTest, DeepNestingIsABodyErrorNotACrash) {
  // The outer object adds one level to the brackets: nested(126) is 127 levels deep, just inside
  // the limit, and must still be read.
  auto nested = [](int depth) {
    return R"({"version":"1.0.0","url":"https://h/p","signature":"s","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read(nested(126)).has_value());
  // Calls the parser alone to show that the depth is stopped there, before read_manifest gets a
  // document to work on.
  auto deep = parse_json_body(nested(200000));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message, "error decoding response body: recursion limit exceeded");
}

TEST(ManifestTest, StaticFormWinsOverTopLevelUrl) {
  auto m = read(R"({"version":"1.1.0","url":"https://h/top","platforms":{
      "windows-x86_64":{"url":"https://h/plain","signature":"a"}}})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  // The second argument is an explicitly asked platform; std::nullopt means the key list decides.
  // The platform entry is taken and the top-level URL, though valid, is ignored.
  auto p = choose_package(*m, std::nullopt, kKeys);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->url.to_string(), "https://h/plain");
}

TEST(ManifestTest, PlatformChoice) {
  auto both = read(R"({"version":"1.1.0","platforms":{
      "windows-x86_64":{"url":"https://h/plain","signature":"a"},
      "windows-x86_64-nsis":{"url":"https://h/nsis","signature":"b"},
      "linux-x86_64":{"url":"https://h/linux","signature":"c"}}})");
  ASSERT_TRUE(both.has_value()) << both.error().message;
  // The nsis entry comes second in the JSON but first in kKeys: the order of the keys decides, not
  // that of the manifest.
  EXPECT_EQ(choose_package(*both, std::nullopt, kKeys)->url.to_string(), "https://h/nsis");
  EXPECT_EQ(choose_package(*both, std::nullopt, {"windows-x86_64"})->signature, "a");
  // An explicit platform replaces the key list altogether, so the Linux entry is found although
  // kKeys does not name it.
  EXPECT_EQ(choose_package(*both, std::string("linux-x86_64"), kKeys)->signature, "c");

  auto other = read(R"({"version":"1.1.0","platforms":{"darwin-aarch64":{"url":"https://h/m","signature":"d"}}})");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(choose_package(*other, std::nullopt, kKeys).error().message,
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
            "response `platforms` object");
  // With an explicit platform there is no fallback, and the error names that one platform instead
  // of a list.
  EXPECT_EQ(choose_package(*other, std::string("windows-x86_64"), kKeys).error().message,
            "the platform `windows-x86_64` was not found in the response `platforms` object");
}

}  // namespace
}  // namespace velumo::updater
