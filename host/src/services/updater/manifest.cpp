/*
 * Parses an update response and picks the package to download. parse_json_body builds the JSON
 * value and, through DuplicateTracker, notes the path of each repeated member; read_manifest
 * refuses the repeats that matter, then checks and converts the fields; choose_package takes the
 * entry for the wanted platform. A manifest has one of two shapes: a "platforms" map, or a single
 * package from the top-level "url" and "signature". The first fault found ends the reading, so the
 * order of the checks decides which error is reported.
 */
#include "services/updater/manifest.h"

#include <set>

#include "core/bounded_json.h"
#include "services/updater/json_read.h"

namespace velumo::updater {
namespace {

using Path = std::vector<std::string>;

// Records repeated object members while nlohmann builds the value (which itself keeps
// only one of them).
class DuplicateTracker {
 public:
  explicit DuplicateTracker(std::vector<Path>& out) : out_(out) {}

  void on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      // One frame is open per object or array being parsed, so the last frame is the innermost
      // container.
      case E::object_start: frames_.push_back({true, {}, {}}); break;
      case E::array_start: frames_.push_back({false, {}, {}}); break;
      case E::object_end:
      case E::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case E::key: {
        if (frames_.empty()) break;
        auto key = parsed.get<std::string>();
        auto& top = frames_.back();
        if (!top.keys.insert(key).second) {
          Path path;
          // The last key of each enclosing object is the member now being filled, so together they
          // give the path: a second "url" in the platform entry "a" gives platforms, a, url. An
          // enclosing array adds "[]" as its step.
          for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            path.push_back(frames_[i].is_object ? frames_[i].last_key : "[]");
          }
          path.push_back(key);
          out_.push_back(std::move(path));
        }
        top.last_key = std::move(key);
        break;
      }
      case E::value: break;
    }
  }

 private:
  struct Frame {
    bool is_object;
    std::set<std::string> keys;
    std::string last_key;
  };
  std::vector<Frame> frames_;
  std::vector<Path>& out_;
};

// A member set to null counts as missing.
bool present(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

Result<std::string> read_string(const nlohmann::json& object, const char* key) {
  // at() throws for a missing key, so callers look for the key first.
  const auto& value = object.at(key);
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<Url> read_url(const nlohmann::json& object, const char* key) {
  VELUMO_TRY(text, read_string(object, key));
  auto url = parse_url(text);
  if (!url) return fail(std::string("invalid value for `") + key + "`: " + url.error().message);
  return url;
}

Result<PlatformEntry> read_platform_entry(const nlohmann::json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "struct PlatformEntry"));
  if (!present(value, "url")) return fail("missing field `url`");
  VELUMO_TRY(url, read_url(value, "url"));
  if (!present(value, "signature")) return fail("missing field `signature`");
  VELUMO_TRY(signature, read_string(value, "signature"));
  return PlatformEntry{std::move(url), std::move(signature)};
}

std::optional<std::string> relevant_duplicate(const std::vector<Path>& duplicates) {
  // Only repeats of fields that are read count; a repeated unknown member is let through. "name"
  // is reported as "version" because it is the other spelling of that field.
  static const std::set<std::string> kTop = {"version", "name", "notes", "pub_date", "platforms", "url", "signature"};
  for (const auto& path : duplicates) {
    if (path.size() == 1 && kTop.contains(path[0])) return path[0] == "name" ? "version" : path[0];
    if (path.size() == 3 && path[0] == "platforms" && (path[2] == "url" || path[2] == "signature")) {
      return path[2];
    }
  }
  return std::nullopt;
}

}  // namespace

Result<JsonDocument> parse_json_body(std::string_view body) {
  JsonDocument doc;
  DuplicateTracker tracker(doc.duplicates);
  // Nesting stops at kMaxJsonDepth, as for the page's calls (core/bounded_json.h).
  auto parsed = parse_bounded_json(body, kMaxJsonDepth, [&tracker](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    tracker.on_event(event, value);
    // In nlohmann's callback, true keeps the value just parsed; false would discard it.
    return true;
  });
  if (!parsed && parsed.error() == JsonFault::TooDeep)
    return fail("error decoding response body: recursion limit exceeded");
  if (!parsed) return fail("error decoding response body: " + parsed.error().detail);
  doc.value = std::move(*parsed);
  return doc;
}

Result<UpdateManifest> read_manifest(const JsonDocument& document) {
  const auto& json = document.value;
  if (!json.is_object()) return fail(invalid_type(json, "struct UpdateManifest"));
  // Checked before the fields are read, since the parsed value holds only one of the repeated
  // members and no longer shows the repeat.
  if (auto duplicate = relevant_duplicate(document.duplicates)) {
    return fail("duplicate field `" + *duplicate + "`");
  }
  // These are two spellings of one field, so having both is a duplicate even when one of them is
  // null.
  if (json.contains("version") && json.contains("name")) return fail("duplicate field `version`");

  UpdateManifest manifest;
  manifest.raw = json;

  // Tested with contains rather than present, so a null version is reported as a wrong type and
  // not as missing.
  const char* version_key = json.contains("version") ? "version" : json.contains("name") ? "name" : nullptr;
  if (version_key == nullptr) return fail("missing field `version`");
  VELUMO_TRY(version_text, read_string(json, version_key));
  auto version = parse_version(strip_leading_v(version_text));
  if (!version) return fail("invalid value for `version`: " + version.error().message);
  manifest.version = std::move(*version);

  if (present(json, "notes")) {
    VELUMO_TRY(notes, read_string(json, "notes"));
    manifest.notes = std::move(notes);
  }

  if (present(json, "pub_date")) {
    VELUMO_TRY(text, read_string(json, "pub_date"));
    auto date = parse_rfc3339(text);
    if (!date) return fail("invalid value for `pub_date`: " + date.error().message);
    manifest.pub_date = *date;
  }

  if (present(json, "platforms")) {
    const auto& platforms = json.at("platforms");
    if (!platforms.is_object()) return fail(invalid_type(platforms, "a map"));
    std::map<std::string, PlatformEntry> entries;
    // Each entry is checked in full, so one bad entry refuses the whole manifest, even if it is
    // for another platform.
    for (const auto& [key, value] : platforms.items()) {
      VELUMO_TRY(entry, read_platform_entry(value));
      entries.emplace(key, std::move(entry));
    }
    manifest.platforms = std::move(entries);
    // With a map, a top-level "url" or "signature" is not looked at. An empty map also ends here
    // and fails later in choose_package.
    return manifest;
  }

  if (!present(json, "url")) return fail("the `url` field was not set on the updater response");
  VELUMO_TRY(url, read_url(json, "url"));
  if (!present(json, "signature")) return fail("the `signature` field was not set on the updater response");
  VELUMO_TRY(signature, read_string(json, "signature"));
  manifest.package = PlatformEntry{std::move(url), std::move(signature)};
  return manifest;
}

Result<PlatformEntry> choose_package(const UpdateManifest& manifest, const std::optional<std::string>& target,
                                     const std::vector<std::string>& candidate_keys) {
  if (!manifest.platforms) {
    // read_manifest sets either platforms or package. A single package is returned whatever target
    // asks for.
    if (manifest.package) return *manifest.package;
    return fail("the `url` field was not set on the updater response");
  }
  const auto& platforms = *manifest.platforms;
  // A given target is final: the candidate keys are not tried when it is missing from the map.
  if (target) {
    auto it = platforms.find(*target);
    if (it == platforms.end()) {
      return fail("the platform `" + *target + "` was not found in the response `platforms` object");
    }
    return it->second;
  }
  // The order of the candidates is their rank: the first key found wins.
  for (const auto& key : candidate_keys) {
    if (auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  std::string list = "[";
  for (std::size_t i = 0; i < candidate_keys.size(); ++i) {
    if (i) list += ", ";
    list += "\"" + candidate_keys[i] + "\"";
  }
  list += "]";
  return fail("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace velumo::updater
