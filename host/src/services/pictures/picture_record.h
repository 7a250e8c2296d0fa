#pragma once
// One kept picture's record: what the library knows of a picture beside its bytes, its
// form in the record file (<id>.json beside the picture file <id>.<extension>) and its
// form for the page; the limit the library keeps within. Pure values, any thread.
//
// Texts of the checks on what the page hands over (keepPicture's "options"):
//   "the prompt may hold at most 65536 bytes, got N"
//   "the model may hold at most 1024 bytes, got N"
//   "the picture's type must be an image type such as image/png, got `X`"
//   "the time must be whole milliseconds from 0 to 8640000000000000, got X"
//   "invalid `options` for keepPicture: <why>"   (not an object, a field of another type)
// and of the limit (setPictureLimit):
//   "maxCount must be from 30 to 1000000, got N"
//   "maxBytes must be from 67108864 to 1099511627776, got N"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velumo::pictures {

// Bounds of what one picture brings: its bytes, its texts.
inline constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;
inline constexpr std::size_t kMaxPromptBytes = 64 * 1024;
inline constexpr std::size_t kMaxModelBytes = 1024;  // 256 characters of any script
inline constexpr std::size_t kMaxMimeBytes = 127;
// A record file is a few texts; anything larger was not written by the library.
inline constexpr std::uint64_t kMaxRecordFileBytes = 1 << 20;
// The latest time a JavaScript Date can hold, in milliseconds.
inline constexpr std::int64_t kMaxTimeMs = 8'640'000'000'000'000;

// What the page hands over with a picture's bytes.
struct NewPicture {
  std::string prompt;
  std::optional<std::string> model;
  std::int64_t ts = 0;  // milliseconds since 1970, when the picture arrived
  std::string mime;     // the type the service named, as the page's data URL carries it
};

// keepPicture's "options": a JSON object {prompt, model?, ts, mime} within the bounds above.
[[nodiscard]] Result<NewPicture> new_picture_from(const nlohmann::json& options);

struct PictureRecord {
  std::string id;         // names the two files; "<ts>-<8 hex digits>"
  std::string extension;  // of the picture file, from its bytes: png jpg gif bmp ico webp
  std::string prompt;
  std::optional<std::string> model;
  std::int64_t ts = 0;
  std::string mime;
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;  // FNV-1a (64 bits) of the bytes: finds a file changed by hand
  bool starred = false;
  // Set when the picture file no longer holds the bytes kept (another size, other bytes):
  // listed so the entry can be removed, never read back as a picture.
  bool damaged = false;

  [[nodiscard]] std::string picture_file() const { return id + "." + extension; }
  [[nodiscard]] std::string record_file() const { return id + ".json"; }
};

// Newest first: the later time first, and of two equal times the later id.
[[nodiscard]] bool newer(const PictureRecord& a, const PictureRecord& b);

// FNV-1a, 64 bits.
[[nodiscard]] std::uint64_t checksum_of(std::span<const std::uint8_t> bytes);

// Whether `name` has the shape of a record id (so a file of that name is the library's).
[[nodiscard]] bool is_record_id(std::string_view name);

// The record file's JSON and back; a record file that does not read back whole (damaged
// by hand, another program's) gives nullopt.
[[nodiscard]] nlohmann::json record_file_json(const PictureRecord& record);
[[nodiscard]] std::optional<PictureRecord> record_from_file_json(const nlohmann::json& value);

// The record as the page sees it: {id, prompt, model, ts, mime, size, starred, damaged}.
[[nodiscard]] nlohmann::json record_page_json(const PictureRecord& record);

// How much the library keeps: the newest pictures up to both bounds; starred pictures and
// the newest kNewestAlwaysKept are never given up for it.
struct PictureLimit {
  std::uint64_t max_count = 5000;
  std::uint64_t max_bytes = 2ull << 30;
  friend bool operator==(const PictureLimit&, const PictureLimit&) = default;
};
inline constexpr std::uint64_t kNewestAlwaysKept = 30;  // the history sidebar's length
inline constexpr std::uint64_t kMinLimitCount = kNewestAlwaysKept;
inline constexpr std::uint64_t kMaxLimitCount = 1'000'000;
inline constexpr std::uint64_t kMinLimitBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxLimitBytes = 1ull << 40;

// The range checks above.
[[nodiscard]] Result<PictureLimit> checked_limit(std::uint64_t max_count, std::uint64_t max_bytes);
[[nodiscard]] nlohmann::json limit_json(const PictureLimit& limit);
// The limit file; one that does not read back within the ranges gives the default.
[[nodiscard]] PictureLimit limit_from_json(const nlohmann::json& value);

}  // namespace velumo::pictures
