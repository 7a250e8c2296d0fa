// The picture library on real files in a scratch folder: what a restart (a new store on the
// same folder) finds, what an interrupted keep, a file removed or changed by hand, or a
// failed write leave behind, and what the limit gives up.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/pictures/picture_store.h"
#include "support/files.h"

namespace velumo::pictures {
namespace {

namespace stdfs = std::filesystem;

// A PNG signature and `size` bytes in all: the library checks the format by its signature.
std::vector<std::uint8_t> png_of(std::size_t size, std::uint8_t seed) {
  // The bytes after the signature follow from `seed` and the position, so a test can build the
  // expected bytes again instead of storing them. Values wrap at 256, so seeds 256 apart give the
  // same bytes. A size below 8 still yields the whole signature.
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bytes.resize(std::max<std::size_t>(size, bytes.size()));
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Without a prompt the text is made from the time, so two calls with the same `ts` describe the
// same picture and different times differ in the prompt too.
NewPicture picture_at(std::int64_t ts, std::string prompt = "") {
  return NewPicture{prompt.empty() ? "obrázek " + std::to_string(ts) : std::move(prompt), "m2", ts, "image/png"};
}

// The times in the order the store lists them. The page size of 1000 is far above what a test here
// keeps, so one page holds the whole library.
std::vector<std::int64_t> times(PictureStore& store) {
  auto page = store.list(0, 1000);
  EXPECT_TRUE(page) << page.error().message;
  std::vector<std::int64_t> out;
  for (const PictureRecord& record : page->records) out.push_back(record.ts);
  return out;
}

// Sorted because a directory iterator promises no order. Expected lists must therefore be in byte
// order, with a record's .json before its .png.
std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PictureStoreTest : public ::testing::Test {
 protected:
  // Must stay above `folder`, whose initialiser uses it: members are initialised in the order they
  // are declared. The pictures folder itself is not created here.
  test::TempFolder temp;
  stdfs::path folder = temp.path() / "pictures";

  // Keeps a picture that follows entirely from `ts` and `size`, so repeating the call offers the
  // same picture again. A failure is reported and an empty record returned, which lets the test
  // continue.
  PictureRecord keep(PictureStore& store, std::int64_t ts, std::size_t size = 100) {
    auto record = store.keep(picture_at(ts), png_of(size, static_cast<std::uint8_t>(ts)));
    EXPECT_TRUE(record) << record.error().message;
    return record ? *record : PictureRecord{};
  }
};

TEST_F(PictureStoreTest, KeptPicturesComeBackWholeAfterARestart) {
  {
    // The inner block destroys this store before the next one opens the folder, so whatever
    // `again` knows was read from the files.
    PictureStore store(folder);
    EXPECT_TRUE(store.list(0, 30)) << "a folder not made yet lists nothing";
    EXPECT_FALSE(stdfs::exists(folder)) << "nothing is made before the first keep";
    // Kept out of order, so that newest first has to come from the times and not from the order of
    // keeping. The sizes 1003, 1001 and 1002 tell the files apart.
    for (std::int64_t ts : {3, 1, 2}) keep(store, ts, 1000 + ts);
  }
  PictureStore again(folder);
  auto page = again.list(0, 2);
  ASSERT_TRUE(page);
  // `total` counts the whole library and not the page, which holds two.
  EXPECT_EQ(page->total, 3u);
  ASSERT_EQ(page->records.size(), 2u);
  EXPECT_EQ(page->records[0].ts, 3) << "newest first";
  EXPECT_EQ(page->records[0].prompt, "obrázek 3");
  EXPECT_EQ(page->records[0].model, "m2");
  EXPECT_EQ(page->records[1].ts, 2);
  // The first argument is the number of records to skip and the second the most to return.
  // Skipping all of them gives an empty page and no error.
  EXPECT_EQ(again.list(2, 30)->records.at(0).ts, 1) << "the next page";
  EXPECT_TRUE(again.list(3, 30)->records.empty());
  for (std::int64_t ts : {1, 2, 3}) {
    // The list is newest first, so time `ts` sits at offset 3 - ts: time 1 is at offset 2.
    const std::string id = again.list(static_cast<std::uint64_t>(3 - ts), 1)->records.at(0).id;
    auto kept = again.read(id);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->bytes, png_of(1000 + ts, static_cast<std::uint8_t>(ts))) << "the bytes exactly as given";
    EXPECT_EQ(kept->mime, "image/png");
    EXPECT_EQ(test::read_file(folder / (id + ".png")).size(), static_cast<std::size_t>(1000 + ts));
  }
}

TEST_F(PictureStoreTest, TheSamePictureKeptTwiceIsOneRecord) {
  PictureStore store(folder);
  const PictureRecord first = keep(store, 5);
  const PictureRecord second = keep(store, 5);
  // The second keep succeeds and answers with the record already there, so a caller may repeat a
  // keep without checking first.
  EXPECT_EQ(first.id, second.id);
  EXPECT_EQ(times(store), (std::vector<std::int64_t>{5}));
  // Another prompt or other bytes at the same time are another picture.
  ASSERT_TRUE(store.keep(picture_at(5, "jiný"), png_of(100, 5)));
  // The first 100 bytes equal those of the first picture; one more byte is enough to make it
  // another.
  ASSERT_TRUE(store.keep(picture_at(5), png_of(101, 5)));
  EXPECT_EQ(times(store).size(), 3u);
}

TEST_F(PictureStoreTest, BadPicturesAreRefusedAndNothingIsWritten) {
  PictureStore store(folder);
  // Makes the folder exist, since listing a missing folder throws, and gives `before` something to
  // compare with.
  keep(store, 1);
  const auto before = names_in(folder);
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  } cases[] = {
      {{}, "the picture is empty"},
      {std::vector<std::uint8_t>(100, 'x'),
       "not a picture: unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP"},
      {png_of(kMaxPictureBytes + 1, 0), "a kept picture may hold at most 67108864 bytes, got 67108865"},
  };
  // The oversized picture has a valid signature, so its size is the only ground for refusal. The
  // folder is compared by name afterwards, which would also reveal a temporary file left behind.
  for (const Case& c : cases) {
    auto record = store.keep(picture_at(2), c.bytes);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().message, c.error);
  }
  EXPECT_EQ(names_in(folder), before);
  auto jpeg = store.keep(NewPicture{"j", std::nullopt, 3, "image/jpeg"}, std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 1});
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(stdfs::exists(folder / (jpeg->id + ".jpg"))) << "the extension follows the bytes";
}

TEST_F(PictureStoreTest, AnInterruptedKeepLeavesNothingAStartDoesNotTidy) {
  std::string kept_id;
  {
    PictureStore store(folder);
    kept_id = keep(store, 1).id;
  }
  // What a keep cut short leaves: a temporary file (the program ended mid-write) and a
  // picture whose record was never written. Another program's files stay.
  const auto write = [this](const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; };
  write(".1700000000000-00000001.png.part", "half");
  write(".1700000000000-00000001.json.part", "{\"id\":");
  write("1700000000000-00000001.png", "\x89PNG\r\n\x1a\n....");
  write("notes.txt", "mine");
  write("1700000000000-00000002.json", "{ damaged by hand");
  PictureStore store(folder);
  // Of the five files added by hand, the two .part files and the picture without a record must go.
  // The damaged record stays on disk but is not listed, and notes.txt is left alone.
  EXPECT_EQ(times(store), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{kept_id + ".json", kept_id + ".png", "1700000000000-00000002.json", "notes.txt"}));
}

TEST_F(PictureStoreTest, AFailedWriteLeavesNoHalfFileAndLosesNoEarlierPicture) {
  // The next picture's files are named 7-00000001.*; a folder standing where one of them is
  // written first makes that write fail, as a full disk or a vanished folder would.
  for (const char* blocked : {".7-00000001.png.part", ".7-00000001.json.part"}) {
    test::TempFolder scratch;
    const stdfs::path here = scratch.path() / "pictures";
    // Ids are supplied by the test so that the file names of the next keep are known beforehand
    // and can be blocked. The return type is spelled out because the lambda builds a string that
    // has to become a Result.
    PictureStore store(here, [](std::int64_t ts) -> Result<std::string> {
      return ts == 7 ? "7-00000001" : std::to_string(ts) + "-00000000";
    });
    const PictureRecord earlier = keep(store, 1);
    // Opening a directory for writing fails with "Is a directory". The folder "x" inside keeps it
    // from being empty, so a plain remove of the temporary name cannot clear it away.
    stdfs::create_directories(here / blocked / "x");
    auto record = store.keep(picture_at(7), png_of(500, 7));
    ASSERT_FALSE(record) << blocked;
    // The error names the file that was meant to exist and not the temporary one: blocking
    // .7-00000001.png.part reports 7-00000001.png.
    const std::string target = std::string(blocked).ends_with(".png.part") ? "7-00000001.png" : "7-00000001.json";
    EXPECT_EQ(record.error().message, "failed to write " + (here / target).string() + ": Is a directory") << blocked;
    // The blocking folder has to go before the names are compared, and before the keep is tried
    // again on the same store.
    stdfs::remove_all(here / blocked);
    // With the .json.part blocked, the picture has been written by the time its record fails, so
    // the keep has to take the picture away again.
    EXPECT_EQ(names_in(here), (std::vector<std::string>{earlier.record_file(), earlier.picture_file()}))
        << blocked << ": neither file of the failed keep is left";
    EXPECT_EQ(times(store), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(store.read(earlier.id)) << blocked;
    EXPECT_TRUE(store.keep(picture_at(7), png_of(500, 7))) << blocked << ": the same keep works once the disk does";
  }
}

TEST_F(PictureStoreTest, AFileRemovedOrChangedByHand) {
  PictureStore first(folder);
  const PictureRecord removed = keep(first, 1);
  const PictureRecord shorter = keep(first, 2);
  const PictureRecord changed = keep(first, 3);
  const PictureRecord whole = keep(first, 4);
  stdfs::remove(folder / removed.picture_file());
  stdfs::resize_file(folder / shorter.picture_file(), 50);
  {
    // `in` together with `out` opens the file without emptying it. With `out` alone it would be
    // truncated, and this would become a second case of a wrong size.
    std::fstream file(folder / changed.picture_file(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(40);
    // The byte at 40 was 3 + 40 * 7 = 283, which wraps to 27, and '!' is 33, so the content really
    // changes while the size stays 100.
    file.put('!');
  }

  // A new store, so that the changes are found from the files and not hidden by what `first`
  // remembers.
  PictureStore store(folder);
  auto page = store.list(0, 30);
  ASSERT_TRUE(page);
  ASSERT_EQ(times(store), (std::vector<std::int64_t>{4, 3, 2})) << "a removed picture's entry goes";
  EXPECT_FALSE(stdfs::exists(folder / removed.record_file())) << "with its record";
  EXPECT_FALSE(page->records[0].damaged);
  // Index 1 is time 3, the changed one. The listing compares sizes only; different bytes of the
  // same length come out when the picture is read and checked against its checksum.
  EXPECT_FALSE(page->records[1].damaged) << "the same size: found when read";
  EXPECT_TRUE(page->records[2].damaged) << "another size: found by the listing";

  EXPECT_EQ(store.read(shorter.id).error().message,
            "the kept picture `" + shorter.id + "` is damaged: its file holds 50 bytes, 100 were kept");
  EXPECT_EQ(store.read(changed.id).error().message,
            "the kept picture `" + changed.id + "` is damaged: its bytes are not the ones kept");
  EXPECT_TRUE(store.list(0, 30)->records[1].damaged) << "marked once read";
  EXPECT_TRUE(store.read(whole.id));
  EXPECT_EQ(store.read("1-00000000").error().message, "no kept picture `1-00000000`");
  // A damaged entry can still be removed, files and all.
  ASSERT_TRUE(store.remove(changed.id));
  EXPECT_FALSE(stdfs::exists(folder / changed.picture_file()));
}

TEST_F(PictureStoreTest, RemoveAndClearTakeTheFilesAndSpareTheStarred) {
  PictureStore store(folder);
  const PictureRecord a = keep(store, 1);
  const PictureRecord b = keep(store, 2);
  keep(store, 3);
  ASSERT_TRUE(store.remove(b.id));
  // Removing is repeatable: an id that is no longer there is a success. read and set_starred
  // report such an id as an error instead.
  EXPECT_TRUE(store.remove(b.id)) << "removing what is gone succeeds";
  EXPECT_FALSE(stdfs::exists(folder / b.picture_file()));
  EXPECT_FALSE(stdfs::exists(folder / b.record_file()));
  auto starred = store.set_starred(a.id, true);
  ASSERT_TRUE(starred);
  EXPECT_TRUE(starred->starred);
  // Time 2 is already gone, so this takes time 3 and leaves the starred time 1 with both its
  // files.
  ASSERT_TRUE(store.clear());
  EXPECT_EQ(times(store), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{a.record_file(), a.picture_file()}));
  PictureStore again(folder);
  EXPECT_TRUE(again.list(0, 1)->records.at(0).starred) << "the star is kept in the record file";
  EXPECT_EQ(again.set_starred("1-00000000", true).error().message, "no kept picture `1-00000000`");
}

TEST_F(PictureStoreTest, TheLimitGivesUpTheOldestButNeverTheStarredNorTheNewest30) {
  PictureStore store(folder);
  ASSERT_TRUE(store.set_limit({40, 1ull << 30}));
  for (std::int64_t ts = 1; ts <= 40; ++ts) keep(store, ts);
  // Forty records are listed newest first, so offset 39 is the oldest.
  ASSERT_TRUE(store.set_starred(store.list(39, 1)->records.at(0).id, true));  // ts 1
  // Each of these two keeps takes the count to 41 and one picture has to go: first 2, then 3,
  // because 1 is starred. Left are 1 and 4 to 42, which is 40.
  keep(store, 41);
  keep(store, 42);
  auto kept = times(store);
  EXPECT_EQ(kept.size(), 40u);
  EXPECT_EQ(kept.back(), 1) << "starred: never given up";
  EXPECT_EQ(kept[kept.size() - 2], 4) << "2 and 3 were the oldest unstarred";
  EXPECT_EQ(names_in(folder).size(), 40u * 2 + 1) << "their files went (and limit.json stays)";

  // Lowered: the oldest go at once, down to the newest 30 and the starred one.
  ASSERT_TRUE(store.set_limit({30, 64ull << 20}));
  kept = times(store);
  // The newest 30 are 13 to 42, and the starred 1 comes on top, so the result is above the limit
  // of 30. Index 29 is the last of the newest 30.
  EXPECT_EQ(kept.size(), 31u);
  EXPECT_EQ(kept[29], 13);
  // The byte bound: 40 pictures of 3 MiB, a limit of 64 MiB: the oldest 10 go, and the
  // newest 30 stay even though they pass it.
  PictureStore big(temp.path() / "big");
  ASSERT_TRUE(big.set_limit({1000, 64ull << 20}));
  // At 3 MiB each, 21 pictures would fit into 64 MiB. The newest 30 are kept regardless and take
  // 90 MiB, so 11 is the oldest left.
  for (std::int64_t ts = 1; ts <= 40; ++ts) keep(big, ts, 3u << 20);
  kept = times(big);
  EXPECT_EQ(kept.size(), 30u);
  EXPECT_EQ(kept.back(), 11);

  // The limit is kept across restarts.
  PictureStore again(folder);
  EXPECT_EQ(*again.limit(), (PictureLimit{30, 64ull << 20}));
  EXPECT_EQ(*PictureStore(temp.path() / "fresh").limit(), (PictureLimit{5000, 2ull << 30})) << "the default";
}

TEST_F(PictureStoreTest, StarsMayNotPassTheLimit) {
  PictureStore store(folder);
  ASSERT_TRUE(store.set_limit({30, 64ull << 20}));
  std::vector<std::string> ids;
  for (std::int64_t ts = 1; ts <= 30; ++ts) ids.push_back(keep(store, ts).id);
  // Thirty stars under a limit of 30 are allowed: the starred may reach the limit but not exceed
  // it. At 100 bytes a picture, the count decides here and not the bytes.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(store.set_starred(ids[i], true));
  // A 31st: the starred oldest stays, though the count passes the limit.
  ids.push_back(keep(store, 31).id);
  EXPECT_EQ(times(store).size(), 31u);
  const std::string text = "the starred pictures may not pass the limit (30 pictures, 67108864 bytes): unstar some first";
  // This would be the 31st star. The picture itself stays in the library; only the starring is
  // refused.
  EXPECT_EQ(store.set_starred(ids[30], true).error().message, text);
  // Setting the same limit again works although 31 pictures are kept, because just the 30 starred
  // ones are measured against it.
  EXPECT_EQ(store.set_limit({30, 64ull << 20}).value(), (PictureLimit{30, 64ull << 20}));
  ASSERT_TRUE(store.set_limit({100, 64ull << 20}));
  ASSERT_TRUE(store.set_starred(ids[30], true));
  // With the limit raised to 100 the 31st star was accepted, so going back to 30 would leave more
  // starred pictures than the limit allows.
  EXPECT_EQ(store.set_limit({30, 64ull << 20}).error().message, text) << "a limit below the starred is refused";
  EXPECT_EQ(*store.limit(), (PictureLimit{100, 64ull << 20})) << "and changes nothing";
}

}  // namespace
}  // namespace velumo::pictures
