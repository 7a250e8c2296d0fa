#pragma once
// The update manifest an endpoint answers with, and the choice of the package for this
// platform.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/updater/rfc3339.h"
#include "services/updater/semver.h"
#include "services/updater/url.h"

namespace velumo::updater {

struct PlatformEntry {
  Url url;
  std::string signature;  // base64 of a minisign signature file
};

struct UpdateManifest {
  Version version;  // leading "v"s removed
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Static form: every platform entry. Absent in the dynamic form.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  // Dynamic form: the top-level "url" and "signature".
  std::optional<PlatformEntry> package;
  nlohmann::json raw;  // the whole manifest as parsed
};

// A response body parsed as JSON, with the object members that were given twice.
struct JsonDocument {
  nlohmann::json value;
  // Paths of repeated members, in document order: {"version"},
  // {"platforms", "windows-x86_64", "url"}…
  std::vector<std::vector<std::string>> duplicates;
};

// Parses a body as JSON. Error: "error decoding response body: " and the JSON parser's text.
[[nodiscard]] Result<JsonDocument> parse_json_body(std::string_view body);

// Reads the manifest. Errors: "missing field `version`", "duplicate field `version`" (also
// for "version" together with "name"), "invalid value for `pub_date`: …",
// "the `url` field was not set on the updater response",
// "the `signature` field was not set on the updater response", type errors.
[[nodiscard]] Result<UpdateManifest> read_manifest(const JsonDocument& document);

// Picks the package. With `target` set, the only key is that target ("the platform `K`
// was not found in the response `platforms` object"); otherwise the first of
// `candidate_keys` present ("None of the fallback platforms `["a", "b"]` were found in
// the response `platforms` object"). The dynamic form answers its own package.
[[nodiscard]] Result<PlatformEntry> choose_package(const UpdateManifest& manifest,
                                                   const std::optional<std::string>& target,
                                                   const std::vector<std::string>& candidate_keys);

}  // namespace velumo::updater
