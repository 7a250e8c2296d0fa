#pragma once
// The picture library: every generated picture kept whole in one folder
// (<appData>/pictures), each as two files written one after the other, each whole or not
// at all (kept_file.h):
//   <id>.<png|jpg|gif|bmp|ico|webp>   the bytes exactly as the service sent them
//   <id>.json                         its record (picture_record.h), written last: a
//                                     picture without its record is a keep that did not
//                                     finish
//   limit.json                        the limit, when the user changed it
// The catalogue (every record, newest first) is read from the folder on the first call
// and kept in memory; every call after that changes the folder and the catalogue together.
// Reading the folder also tidies it: a temporary file ("." + name + ".part") and a picture
// without its record are what an interrupted keep leaves, and are removed; a record whose
// picture file is gone (removed by hand) is removed; a picture file of another size is
// listed as damaged. Files whose names are not the library's, and record files that do not
// read back, are left alone.
//
// Errors, besides those of picture_record.h and kept_file.h:
//   "the picture is empty"
//   "a kept picture may hold at most 67108864 bytes, got N"
//   "not a picture: unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP"
//   "no kept picture `<id>`"
//   "the kept picture `<id>` is damaged: its file holds N bytes, M were kept"
//   "the kept picture `<id>` is damaged: its bytes are not the ones kept"
//   "the starred pictures may not pass the limit (N pictures, B bytes): unstar some first"
//
// Thread-safe: one lock around every call (calls run on the local lane's workers).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/pictures/picture_record.h"

namespace velumo::pictures {

struct PicturePage {
  std::uint64_t total = 0;
  std::vector<PictureRecord> records;  // newest first
};

struct KeptPicture {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

class PictureStore {
 public:
  // Names a new picture's files from its time: "<ts>-<8 random hex digits>" by default.
  using IdSource = std::function<Result<std::string>(std::int64_t ts)>;

  // Touches nothing: the folder is read on the first call and made on the first keep.
  explicit PictureStore(std::filesystem::path folder, IdSource ids = {});

  // Keeps the picture and gives up the oldest ones past the limit. The same picture kept
  // twice (time, prompt and bytes equal) is one record: the second keep answers the first.
  [[nodiscard]] Result<PictureRecord> keep(const NewPicture& picture, std::span<const std::uint8_t> bytes);
  // `count` records from `offset` on, newest first, and how many there are.
  [[nodiscard]] Result<PicturePage> list(std::uint64_t offset, std::uint64_t count);
  // The bytes as kept, checked against the record.
  [[nodiscard]] Result<KeptPicture> read(std::string_view id);
  // The path of the picture's file ("no kept picture `<id>`").
  [[nodiscard]] Result<std::string> file_of(std::string_view id);
  // Removing a picture that is not kept succeeds: it is gone already.
  [[nodiscard]] Result<void> remove(std::string_view id);
  // Removes every picture but the starred ones.
  [[nodiscard]] Result<void> clear();
  [[nodiscard]] Result<PictureRecord> set_starred(std::string_view id, bool starred);
  [[nodiscard]] Result<PictureLimit> limit();
  // Keeps the new limit and gives up what no longer fits in it.
  [[nodiscard]] Result<PictureLimit> set_limit(PictureLimit limit);

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  Result<void> load();
  Result<void> make_folder();
  Result<void> write_record(const PictureRecord& record);
  Result<void> remove_files(const PictureRecord& record);
  std::vector<PictureRecord>::iterator find(std::string_view id);
  // Whether the starred pictures, with `extra`, fit in `limit`.
  bool starred_fit(const PictureLimit& limit, const PictureRecord* extra) const;
  // Gives up the oldest pictures that are neither starred nor among the newest
  // kNewestAlwaysKept until the rest fit; a file that cannot be removed stops it (the next
  // keep tries again).
  void evict();

  std::filesystem::path folder_;
  IdSource ids_;
  std::mutex lock_;
  bool loaded_ = false;
  std::vector<PictureRecord> records_;  // newest first
  std::uint64_t bytes_ = 0;             // of every record's picture file
  PictureLimit limit_;
};

}  // namespace velumo::pictures
