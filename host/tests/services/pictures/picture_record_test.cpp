// What keepPicture takes beside the bytes, and a record file read back: every field
// within its bound, or the exact text; a damaged record file is no record.
#include <string>

#include <gtest/gtest.h>

#include "services/pictures/picture_record.h"

namespace velumo::pictures {
namespace {

using nlohmann::json;

// A valid set of options with `changes` laid over it, so that a row differs from an accepted one
// only in what it names. A null in `changes` is stored as null and does not remove the key; that
// is why the "no prompt" row builds its object by hand.
json options(json changes) {
  json value = {{"prompt", "Hrad na útesu"}, {"model", "m2"}, {"ts", 1700000000000}, {"mime", "image/png"}};
  for (auto& [key, field] : changes.items()) value[key] = field;
  return value;
}

// The limits are tested at the edge and one past it: 65536 bytes of prompt pass and 65537 do not.
// Whether a time is accepted depends on its value and not on its JSON type: 1.7e12 is a float but
// whole, so it passes, while 1.5 does not. The refused value is repeated in the text.
TEST(PictureRecordOptions, BoundsAndTexts) {
  struct Case {
    const char* name;
    json value;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"whole", options({}), nullptr},
      {"no model", options({{"model", nullptr}}), nullptr},
      {"time as a float", options({{"ts", 1.7e12}}), nullptr},
      {"prompt at the bound", options({{"prompt", std::string(kMaxPromptBytes, 'a')}}), nullptr},
      {"not an object", json::array(), "invalid `options` for keepPicture: expected an object {prompt, model, ts, mime}"},
      {"no prompt", json{{"ts", 1}, {"mime", "image/png"}}, "invalid `options` for keepPicture: `prompt` must be a text"},
      {"prompt too long", options({{"prompt", std::string(kMaxPromptBytes + 1, 'a')}}),
       "the prompt may hold at most 65536 bytes, got 65537"},
      {"model a number", options({{"model", 3}}), "invalid `options` for keepPicture: `model` must be a text or null"},
      {"model too long", options({{"model", std::string(1025, 'm')}}), "the model may hold at most 1024 bytes, got 1025"},
      {"time a text", options({{"ts", "1"}}), "invalid `options` for keepPicture: `ts` must be a number"},
      {"time negative", options({{"ts", -1}}),
       "the time must be whole milliseconds from 0 to 8640000000000000, got -1"},
      {"time fractional", options({{"ts", 1.5}}),
       "the time must be whole milliseconds from 0 to 8640000000000000, got 1.5"},
      {"time past a Date", options({{"ts", 8640000000000001}}),
       "the time must be whole milliseconds from 0 to 8640000000000000, got 8640000000000001"},
      {"not an image type", options({{"mime", "text/html"}}),
       "the picture's type must be an image type such as image/png, got `text/html`"},
      {"markup in the type", options({{"mime", "image/png\"><b>"}}),
       "the picture's type must be an image type such as image/png, got `image/png\"><b>`"},
  };
  for (const Case& c : cases) {
    auto picture = new_picture_from(c.value);
    if (c.error) {
      ASSERT_FALSE(picture) << c.name;
      EXPECT_EQ(picture.error().message, c.error) << c.name;
    } else {
      EXPECT_TRUE(picture) << c.name << ": " << picture.error().message;
    }
  }
  // Tested apart from the table because acceptance alone does not show it: the empty text must be
  // turned into an absent model.
  auto empty_model = new_picture_from(options({{"model", ""}}));
  ASSERT_TRUE(empty_model);
  EXPECT_FALSE(empty_model->model) << "an empty model is no model";
}

// Writes a record to JSON, reads it back and compares the JSON of both, so a field lost or altered
// on the way back shows up. Then one key at a time is damaged.
TEST(PictureRecordFile, ReadsBackWholeOrNotAtAll) {
  PictureRecord record;
  record.id = "1700000000000-0badf00d";
  record.extension = "jpg";
  record.prompt = "Žluťoučký kůň <b>\u202e";
  record.model = "m2";
  record.ts = 1700000000000;
  record.mime = "image/jpeg";
  record.size = 1234;
  // The top bit is set, so the value does not fit a signed 64-bit integer, nor a double without
  // loss. The record file keeps it as hex text under "fnv1a64".
  record.checksum = 0xfedcba9876543210ull;
  record.starred = true;
  const json kept = record_file_json(record);
  auto back = record_from_file_json(kept);
  ASSERT_TRUE(back);
  EXPECT_EQ(record_file_json(*back), kept);

  // One key and the value put in its place. The name in "file" has to agree with the id:
  // 1700000000000-00000000.jpg is well formed, yet belongs to another record.
  struct Damage {
    const char* name;
    const char* key;
    json value;
  } damages[] = {
      {"id of another shape", "id", "../x"},
      {"file of another id", "file", "1700000000000-00000000.jpg"},
      {"file with an unknown extension", "file", "1700000000000-0badf00d.exe"},
      {"size past the bound", "size", kMaxPictureBytes + 1},
      {"checksum not hex", "fnv1a64", "zz"},
      {"starred not a flag", "starred", 1},
      {"prompt not a text", "prompt", 5},
  };
  for (const Damage& d : damages) {
    // A fresh copy for each row, so that a refusal comes from this one key and not from an earlier
    // row's damage.
    json damaged = kept;
    damaged[d.key] = d.value;
    EXPECT_FALSE(record_from_file_json(damaged)) << d.name;
  }
  EXPECT_FALSE(record_from_file_json(json("text")));
}

// An id is digits, a hyphen and eight hex digits. Sixteen digits are accepted, enough for the
// largest time, 8640000000000000, and seventeen are refused. "limit" must not pass, since
// limit.json lies in the same folder as the records.
TEST(PictureRecordId, Shape) {
  EXPECT_TRUE(is_record_id("0-00000000"));
  EXPECT_TRUE(is_record_id("8640000000000000-abcdef01"));
  for (const char* name : {"", "-00000000", "1-0000000", "1-000000000", "1-0000000G", "a-00000000", "1_00000000",
                           "12345678901234567-00000000", "limit"})
    EXPECT_FALSE(is_record_id(name)) << name;
}

// Both ends of each range are allowed: 64ull << 20 is 67108864 bytes, and one byte less is
// refused. A limit given by a caller gets an error text, but one read back from JSON falls back to
// the default as a whole.
TEST(PictureLimitRanges, CheckedAndReadBack) {
  EXPECT_TRUE(checked_limit(30, 64ull << 20));
  EXPECT_TRUE(checked_limit(1'000'000, 1ull << 40));
  EXPECT_EQ(checked_limit(29, 1ull << 30).error().message, "maxCount must be from 30 to 1000000, got 29");
  EXPECT_EQ(checked_limit(5000, (64ull << 20) - 1).error().message,
            "maxBytes must be from 67108864 to 1099511627776, got 67108863");
  EXPECT_EQ(limit_from_json(limit_json({100, 1ull << 30})), (PictureLimit{100, 1ull << 30}));
  EXPECT_EQ(limit_from_json(json{{"maxCount", 1}, {"maxBytes", 1}}), PictureLimit{}) << "out of range: the default";
  EXPECT_EQ(limit_from_json(json("x")), PictureLimit{});
}

}  // namespace
}  // namespace velumo::pictures
