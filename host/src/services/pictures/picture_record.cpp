/*
 * Checks and converts the values of the picture library between JSON and structs. What the page
 * hands over and what a record file holds both pass through new_picture_from, so one set of bounds
 * covers both. record_file_json and record_from_file_json form a pair: a field added to one needs
 * its counterpart in the other, or records stop reading back whole. The limit has a similar pair,
 * with checked_limit as its range check.
 */
#include "services/pictures/picture_record.h"

#include <cstdio>

#include "core/utf8.h"

namespace velumo::pictures {
namespace {

using nlohmann::json;

// An image type as a data URL carries it: "image/" and token characters.
bool is_image_type(std::string_view mime) {
  constexpr std::string_view kPrefix = "image/";
  // A bare "image/" is refused, since at least one character must follow the prefix.
  if (mime.size() <= kPrefix.size() || mime.size() > kMaxMimeBytes || !mime.starts_with(kPrefix)) return false;
  for (char c : mime.substr(kPrefix.size())) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// Takes the three ways the JSON library stores a number. Its parser stores whole numbers without a
// minus sign as unsigned, and is_number_integer is true for those too, so the unsigned case comes
// first.
std::optional<std::int64_t> whole_time(const json& value) {
  if (value.is_number_unsigned()) {
    const auto t = value.get<std::uint64_t>();
    if (t <= static_cast<std::uint64_t>(kMaxTimeMs)) return static_cast<std::int64_t>(t);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto t = value.get<std::int64_t>();
    if (t >= 0 && t <= kMaxTimeMs) return t;
    return std::nullopt;
  }
  if (value.is_number_float()) {
    // A time the page wrote as 1.7e12 is still whole milliseconds.
    const double t = value.get<double>();
    // The range is tested before the cast, because casting a double that does not fit into an
    // integer is undefined; NaN fails the comparisons as well. 1.5 casts to 1, differs and is
    // refused. kMaxTimeMs lies below 2^53, so each whole value in range is exact as a double.
    if (t >= 0 && t <= static_cast<double>(kMaxTimeMs) && t == static_cast<double>(static_cast<std::int64_t>(t)))
      return static_cast<std::int64_t>(t);
  }
  return std::nullopt;
}

std::string hex64(std::uint64_t value) {
  // Sixteen digits and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Accepts just what hex64 writes: sixteen digits, letters in lower case. That length fills the 64
// bits exactly, so the shifts lose nothing.
std::optional<std::uint64_t> from_hex64(const std::string& text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    // Each digit moves the earlier ones up by four bits: "1f" at the end gives 1, then 1 * 16 + 15
    // = 31.
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The extensions a record may name. This list must cover what extension_of in the store can
// return: a record with another extension does not read back at the next load, which then takes
// its picture file for a leftover and removes it.
constexpr std::string_view kExtensions[] = {"png", "jpg", "gif", "bmp", "ico", "webp"};

}  // namespace

// Stops at the first field that does not fit and returns its error. Fields it does not know are
// ignored, which lets record_from_file_json pass in a whole record object.
Result<NewPicture> new_picture_from(const json& options) {
  auto invalid = [](const std::string& why) { return fail("invalid `options` for keepPicture: " + why); };
  if (!options.is_object()) return invalid("expected an object {prompt, model, ts, mime}");
  NewPicture picture;
  auto prompt = options.find("prompt");
  if (prompt == options.end() || !prompt->is_string()) return invalid("`prompt` must be a text");
  picture.prompt = prompt->get<std::string>();
  if (picture.prompt.size() > kMaxPromptBytes)
    return fail("the prompt may hold at most " + std::to_string(kMaxPromptBytes) + " bytes, got " +
                std::to_string(picture.prompt.size()));
  // A missing model, null and "" all end as no model, so later code has one case to test.
  if (auto model = options.find("model"); model != options.end() && !model->is_null()) {
    if (!model->is_string()) return invalid("`model` must be a text or null");
    picture.model = model->get<std::string>();
    if (picture.model->size() > kMaxModelBytes)
      return fail("the model may hold at most " + std::to_string(kMaxModelBytes) + " bytes, got " +
                  std::to_string(picture.model->size()));
    if (picture.model->empty()) picture.model.reset();
  }
  auto ts = options.find("ts");
  if (ts == options.end() || !ts->is_number()) return invalid("`ts` must be a number");
  auto time = whole_time(*ts);
  if (!time)
    return fail("the time must be whole milliseconds from 0 to " + std::to_string(kMaxTimeMs) + ", got " + ts->dump());
  picture.ts = *time;
  auto mime = options.find("mime");
  if (mime == options.end() || !mime->is_string()) return invalid("`mime` must be a text");
  picture.mime = mime->get<std::string>();
  // The type is quoted in the error only when it is valid UTF-8; otherwise "?" stands in for it.
  if (!is_image_type(picture.mime))
    return fail("the picture's type must be an image type such as image/png, got `" +
                (is_valid_utf8(picture.mime) ? picture.mime.substr(0, 200) : std::string("?")) + "`");
  return picture;
}

// Orders records for std::sort and std::upper_bound in the store, so it has to stay a strict
// order: a record is not newer than itself. The id settles equal times, which keeps the list the
// same from one load to the next.
bool newer(const PictureRecord& a, const PictureRecord& b) {
  if (a.ts != b.ts) return a.ts > b.ts;
  return a.id > b.id;
}

// The XOR comes before the multiplication, as FNV-1a demands, and the product wraps modulo 2^64.
// The results are stored in record files, so a change here would make pictures kept earlier read
// as damaged.
std::uint64_t checksum_of(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool is_record_id(std::string_view name) {
  // "<1 to 16 digits>-<8 hex digits>"
  const auto dash = name.find('-');
  // For "1700000000000-0a1b2c3d" the dash is at 13 and the size is 22, that is 13 + 9. Sixteen
  // digits are enough for kMaxTimeMs. As nothing but digits, a to f and one dash gets through, an
  // id cannot hold a slash or a dot.
  if (dash == 0 || dash == std::string_view::npos || dash > 16 || name.size() != dash + 9) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == dash) continue;
    const bool ok = i < dash ? (c >= '0' && c <= '9') : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!ok) return false;
  }
  return true;
}

// The extension is stored as part of "file". The damaged flag is left out, because it is worked
// out again from the picture file.
json record_file_json(const PictureRecord& record) {
  return json{{"id", record.id},
              {"file", record.picture_file()},
              {"prompt", record.prompt},
              {"model", record.model ? json(*record.model) : json(nullptr)},
              {"ts", record.ts},
              {"mime", record.mime},
              {"size", record.size},
              {"fnv1a64", hex64(record.checksum)},
              {"starred", record.starred}};
}

std::optional<PictureRecord> record_from_file_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  // The fields as keepPicture took them, so a record file obeys the same bounds.
  auto picture = new_picture_from(value);
  if (!picture) return std::nullopt;
  PictureRecord record;
  record.prompt = std::move(picture->prompt);
  record.model = std::move(picture->model);
  record.ts = picture->ts;
  record.mime = std::move(picture->mime);
  auto id = value.find("id");
  auto file = value.find("file");
  auto size = value.find("size");
  auto checksum = value.find("fnv1a64");
  auto starred = value.find("starred");
  // The id is checked before it is used, since the file names are built from it.
  if (id == value.end() || !id->is_string() || !is_record_id(id->get<std::string>())) return std::nullopt;
  record.id = id->get<std::string>();
  if (file == value.end() || !file->is_string()) return std::nullopt;
  const std::string name = file->get<std::string>();
  // Finds the extension by rebuilding each possible name, which also ties the picture file to the
  // id: for the id "17-0a1b2c3d" the name "17-0a1b2c3d.png" gives png, and a name with another id
  // or a folder in it gives none.
  for (std::string_view extension : kExtensions)
    if (name == record.id + "." + std::string(extension)) record.extension = extension;
  if (record.extension.empty()) return std::nullopt;
  if (size == value.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() > kMaxPictureBytes)
    return std::nullopt;
  record.size = size->get<std::uint64_t>();
  if (checksum == value.end() || !checksum->is_string()) return std::nullopt;
  auto sum = from_hex64(checksum->get<std::string>());
  if (!sum) return std::nullopt;
  record.checksum = *sum;
  if (starred == value.end() || !starred->is_boolean()) return std::nullopt;
  record.starred = starred->get<bool>();
  return record;
}

// Leaves out the file name and the checksum, which stay with the library, and adds the damaged
// flag.
json record_page_json(const PictureRecord& record) {
  return json{{"id", record.id},
              {"prompt", record.prompt},
              {"model", record.model ? json(*record.model) : json(nullptr)},
              {"ts", record.ts},
              {"mime", record.mime},
              {"size", record.size},
              {"starred", record.starred},
              {"damaged", record.damaged}};
}

// Both ends of each range are allowed.
Result<PictureLimit> checked_limit(std::uint64_t max_count, std::uint64_t max_bytes) {
  if (max_count < kMinLimitCount || max_count > kMaxLimitCount)
    return fail("maxCount must be from " + std::to_string(kMinLimitCount) + " to " + std::to_string(kMaxLimitCount) +
                ", got " + std::to_string(max_count));
  if (max_bytes < kMinLimitBytes || max_bytes > kMaxLimitBytes)
    return fail("maxBytes must be from " + std::to_string(kMinLimitBytes) + " to " + std::to_string(kMaxLimitBytes) +
                ", got " + std::to_string(max_bytes));
  return PictureLimit{max_count, max_bytes};
}

json limit_json(const PictureLimit& limit) {
  return json{{"maxCount", limit.max_count}, {"maxBytes", limit.max_bytes}};
}

// Both numbers must be good, or both fall back: a file with a maxCount of 100 and no maxBytes
// gives the default for the two. Negative and fractional numbers fail the unsigned test and end
// the same way.
PictureLimit limit_from_json(const json& value) {
  if (!value.is_object()) return {};
  auto count = value.find("maxCount");
  auto bytes = value.find("maxBytes");
  if (count == value.end() || bytes == value.end() || !count->is_number_unsigned() || !bytes->is_number_unsigned())
    return {};
  auto limit = checked_limit(count->get<std::uint64_t>(), bytes->get<std::uint64_t>());
  return limit ? *limit : PictureLimit{};
}

}  // namespace velumo::pictures
