/*
 * Checks version numbers from text to ordering: parse_version either yields a value that prints
 * back exactly or an error naming the faulty part, and compare_versions and versions_differ work
 * on the parsed values. Unlike the semver standard, the order here also counts build metadata, so
 * two versions that differ only after the "+" are not equal.
 */
#include "services/updater/semver.h"

#include <gtest/gtest.h>

namespace velumo::updater {
namespace {

TEST(SemverTest, ParsesTheGrammarAndWritesItBack) {
  // Build metadata keeps its leading zeros ("+001"). The last entry is the largest 64-bit number,
  // 2^64 - 1.
  for (const char* text : {"0.0.0", "1.0.1", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0+21AF26D3----117B344092BD", "1.0.0+001", "18446744073709551615.0.0"}) {
    auto v = parse_version(text);
    ASSERT_TRUE(v.has_value()) << text << ": " << v.error().message;
    EXPECT_EQ(v->to_string(), text);
  }
}

TEST(SemverTest, RejectsWhatTheGrammarForbids) {
  // The same zero is refused in a pre-release ("-01"), and one above the 64-bit limit fails
  // instead of wrapping. A leading v is refused too: strip_leading_v has to run first.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-01", "1.2.3-", "1.2.3+",
                           "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "v1.2.3", "V1.2.3",
                           "1.2.3+a+b", "18446744073709551616.0.0", "-1.2.3", "1.2.3-é"}) {
    EXPECT_FALSE(parse_version(text).has_value()) << text;
  }
}

TEST(SemverTest, ErrorsNameTheFaultyPart) {
  EXPECT_EQ(parse_version("01.2.3").error().message, "invalid leading zero in major version number");
  EXPECT_EQ(parse_version("1.2").error().message, "unexpected end of input while parsing minor version number");
  EXPECT_EQ(parse_version("1.2.3-01").error().message, "invalid leading zero in pre-release identifier");
}

TEST(SemverTest, StripsOnlyLowerCaseLeadingV) {
  EXPECT_EQ(strip_leading_v("v1.2.0"), "1.2.0");
  EXPECT_EQ(strip_leading_v("vv1.2.0"), "1.2.0");
  // Only lower-case v at the front goes; a capital one or one at the end stays for the parser to
  // refuse.
  EXPECT_EQ(strip_leading_v("V1.2.0"), "V1.2.0");
  EXPECT_EQ(strip_leading_v("1.2.0v"), "1.2.0v");
}

// Each row: a < b.
TEST(SemverTest, PrecedenceIncludingBuildMetadata) {
  // Digit-only identifiers compare by value, so beta.2 is below beta.11, and rank below those with
  // letters. The last row has 23 against 24 digits, too long for a 64-bit number, and must still
  // order by value.
  const std::pair<const char*, const char*> ascending[] = {
      {"1.0.0", "2.0.0"},
      {"2.0.0", "2.1.0"},
      {"2.1.0", "2.1.1"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-9", "1.0.0-10"},
      {"1.0.0-99", "1.0.0-a"},
      {"1.0.0-Z", "1.0.0-a"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-rc.1+build", "1.0.0"},
      // Build metadata: none below any; all-digit below others; by value, then longer spelling.
      {"1.0.1", "1.0.1+build.5"},
      {"1.0.1+1", "1.0.1+a"},
      {"1.0.1+9", "1.0.1+10"},
      {"1.0.1+1", "1.0.1+01"},
      {"1.0.1+01", "1.0.1+2"},
      {"1.0.1+a", "1.0.1+a.1"},
      {"1.0.1+a.b", "1.0.1+b"},
      {"1.0.1+99999999999999999999999", "1.0.1+100000000000000000000000"},
  };
  for (const auto& [a, b] : ascending) {
    auto va = parse_version(a), vb = parse_version(b);
    ASSERT_TRUE(va && vb) << a << " " << b;
    EXPECT_TRUE(compare_versions(*va, *vb) < 0) << a << " < " << b;
    // The swapped call catches a comparison that answers "less" whichever way round it is asked.
    EXPECT_TRUE(compare_versions(*vb, *va) > 0) << b << " > " << a;
  }
  EXPECT_TRUE(compare_versions(*parse_version("1.0.1+b.2"), *parse_version("1.0.1+b.2")) == 0);
}

TEST(SemverTest, DifferIncludesBuildMetadata) {
  EXPECT_FALSE(versions_differ(*parse_version("1.0.1"), *parse_version("1.0.1")));
  // A change in build metadata alone counts as a different version, in line with the ordering
  // above.
  EXPECT_TRUE(versions_differ(*parse_version("1.0.1"), *parse_version("1.0.1+x")));
  EXPECT_TRUE(versions_differ(*parse_version("1.0.1"), *parse_version("1.0.1-rc")));
  EXPECT_TRUE(versions_differ(*parse_version("1.0.1"), *parse_version("1.0.0")));
}

}  // namespace
}  // namespace velumo::updater
