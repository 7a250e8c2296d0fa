#pragma once
// Semantic versions (SemVer 2.0.0 grammar) and their ordering as the update check uses it.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velumo::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers, without the leading "-" / "+". Empty when absent.
  std::vector<std::string> pre;
  std::vector<std::string> build;

  // Canonical text: "1.2.3-rc.1+build.5".
  [[nodiscard]] std::string to_string() const;
};

// Parses the exact SemVer 2.0.0 grammar: no leading zeros in major/minor/patch nor in
// all-digit pre-release identifiers, no empty identifiers, no surrounding blanks.
// Errors: a text naming the faulty part.
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// Removes every leading lower-case "v" ("vv1.2.0" -> "1.2.0"); "V" is kept.
[[nodiscard]] std::string_view strip_leading_v(std::string_view text);

// Total order: major, minor, patch; then pre-release (none ranks above any); then build
// metadata (none ranks below any; all-digit identifiers below others, compared by value
// with the longer spelling higher at equal value).
[[nodiscard]] std::strong_ordering compare_versions(const Version& a, const Version& b);

// True when any of major, minor, patch, pre-release or build metadata differ.
[[nodiscard]] bool versions_differ(const Version& a, const Version& b);

}  // namespace velumo::updater
