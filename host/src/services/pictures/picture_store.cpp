/*
 * Keeps pictures in one folder, each as a picture file and a JSON record, and mirrors the records
 * in memory, newest first, with the sum of their sizes in bytes_. The operations take lock_ and
 * then call load, which reads the folder once; the helpers take no lock themselves and rely on the
 * caller holding it. Changes go to disk first and to memory after, so a failed write or removal
 * leaves the entry listed as before. evict runs after steps that may put the library past its
 * limit.
 */
#include "services/pictures/picture_store.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/random.h"
#include "model/image_format.h"
#include "services/pictures/kept_file.h"

namespace velumo::pictures {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

constexpr const char* kLimitFile = "limit.json";

std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Joins the time and four random bytes in hex, so pictures of the same millisecond get different
// names. The result must keep the shape is_record_id tests, as load skips other names.
Result<std::string> new_id(std::int64_t ts) {
  VELUMO_TRY(random, os_random_bytes(4));
  char suffix[9];
  std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x", random[0], random[1], random[2], random[3]);
  return std::to_string(ts) + "-" + suffix;
}

// The picture file's extension from its bytes, whatever type the service named.
Result<std::string> extension_of(std::span<const std::uint8_t> bytes) {
  auto format = images::sniff_image_format(bytes);
  if (!format) return fail("not a picture: " + format.error().message);
  return *format == "jpeg" ? std::string("jpg") : std::string(*format);
}

// A file that is missing, too large or not JSON gives nullopt alike. The last argument of parse
// turns exceptions off, so bad text comes back as a discarded value.
std::optional<json> read_json_file(const stdfs::path& path) {
  auto bytes = read_whole_file(path, kMaxRecordFileBytes);
  if (!bytes) return std::nullopt;
  json value = json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

// An empty id source is replaced by new_id. A source passed in has to return ids that is_record_id
// accepts, or the pictures are not found again after a restart.
PictureStore::PictureStore(stdfs::path folder, IdSource ids)
    : folder_(std::move(folder)), ids_(ids ? std::move(ids) : IdSource(new_id)) {}

// Expects lock_ to be held. loaded_ is set on success alone, so a load that failed is tried again
// by the next operation.
Result<void> PictureStore::load() {
  if (loaded_) return {};
  std::error_code error;
  // A folder that does not exist yet is an empty library; make_folder creates it at the first
  // write.
  if (!stdfs::exists(folder_, error)) {
    if (error) return fail(kept_file_error("failed to read", folder_, error.value()));
    loaded_ = true;
    return {};
  }
  // The names are collected before any file is removed, so the folder does not change while it is
  // being listed.
  std::vector<std::string> names;
  for (stdfs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return fail(kept_file_error("failed to read", folder_, error.value()));
  std::sort(names.begin(), names.end());

  std::vector<PictureRecord> records;
  std::vector<std::string> recorded;  // picture files that have their record
  for (const std::string& name : names) {
    // The load comes before this store's own first write, so a part file found here is not one it
    // is still writing.
    if (name.starts_with(".") && name.ends_with(".part")) {
      (void)remove_file(folder_ / name);  // an interrupted write
      continue;
    }
    if (!name.ends_with(".json") || !is_record_id(name.substr(0, name.size() - 5))) continue;
    auto value = read_json_file(folder_ / name);
    std::optional<PictureRecord> record = value ? record_from_file_json(*value) : std::nullopt;
    // The id inside must match the file's name, so a record copied under another id is not listed
    // twice.
    if (!record || record->record_file() != name) continue;  // not the library's: left alone
    const stdfs::path picture = folder_ / record->picture_file();
    const std::uintmax_t size = stdfs::file_size(picture, error);
    if (error) {
      // The second test tells a picture that is gone from one whose state cannot be read; the
      // record is removed in the first case alone.
      if (!stdfs::exists(picture, error) && !error) (void)remove_file(folder_ / name);  // removed by hand
      continue;
    }
    // Comparing sizes avoids reading every picture at start. Bytes changed without changing the
    // size are found by the checksum in read.
    record->damaged = size != record->size;
    // Taken before the next line moves the record away.
    recorded.push_back(record->picture_file());
    records.push_back(std::move(*record));
  }
  // A picture file of the library's naming without its record: a keep cut short before its
  // record was written, so the page was never told it was kept.
  std::sort(recorded.begin(), recorded.end());
  for (const std::string& name : names) {
    const auto dot = name.rfind('.');
    // The name up to its last dot must be an id: "17-0a1b2c3d.png" qualifies,
    // "17-0a1b2c3d.png.bak" does not and stays.
    if (dot == std::string::npos || name.ends_with(".json") || !is_record_id(name.substr(0, dot))) continue;
    if (!std::binary_search(recorded.begin(), recorded.end(), name)) (void)remove_file(folder_ / name);
  }

  std::sort(records.begin(), records.end(), newer);
  records_ = std::move(records);
  bytes_ = 0;
  // Adds up the recorded sizes, also for damaged pictures. Removal subtracts the same numbers, so
  // the sum stays right whatever the files now hold.
  for (const PictureRecord& record : records_) bytes_ += record.size;
  if (auto value = read_json_file(folder_ / kLimitFile)) limit_ = limit_from_json(*value);
  loaded_ = true;
  return {};
}

Result<void> PictureStore::make_folder() {
  std::error_code error;
  stdfs::create_directories(folder_, error);
  if (error) return fail(kept_file_error("failed to create", folder_, error.value()));
  return {};
}

Result<void> PictureStore::write_record(const PictureRecord& record) {
  return write_whole_file(folder_ / record.record_file(), text_bytes(record_file_json(record).dump()));
}

// Can be repeated after a failure, since removing a file that is already gone succeeds.
Result<void> PictureStore::remove_files(const PictureRecord& record) {
  // The record first: without it the picture file is tidied away by the next start even
  // when removing it fails now.
  VELUMO_TRY_VOID(remove_file(folder_ / record.record_file()));
  return remove_file(folder_ / record.picture_file());
}

// The iterator is good until records_ next grows or shrinks.
std::vector<PictureRecord>::iterator PictureStore::find(std::string_view id) {
  return std::find_if(records_.begin(), records_.end(), [id](const PictureRecord& r) { return r.id == id; });
}

Result<PictureRecord> PictureStore::keep(const NewPicture& picture, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("the picture is empty");
  if (bytes.size() > kMaxPictureBytes)
    return fail("a kept picture may hold at most " + std::to_string(kMaxPictureBytes) + " bytes, got " +
                std::to_string(bytes.size()));
  // The format check and the checksum need no shared state, so they run before the lock and do not
  // hold up other operations.
  VELUMO_TRY(extension, extension_of(bytes));
  const std::uint64_t checksum = checksum_of(bytes);
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  // Keeping the same picture again returns the first record and writes nothing. A damaged entry
  // does not count as a match, so its picture can be kept anew.
  for (const PictureRecord& kept : records_)
    if (kept.ts == picture.ts && kept.size == bytes.size() && kept.checksum == checksum && kept.prompt == picture.prompt &&
        !kept.damaged)
      return kept;

  PictureRecord record;
  VELUMO_TRY(id, ids_(picture.ts));
  record.id = std::move(id);
  record.extension = std::move(extension);
  record.prompt = picture.prompt;
  record.model = picture.model;
  record.ts = picture.ts;
  record.mime = picture.mime;
  record.size = bytes.size();
  record.checksum = checksum;
  VELUMO_TRY_VOID(make_folder());
  // The picture goes first and its record completes the keep. A stop between the two leaves a
  // picture without a record, which the next load clears away.
  VELUMO_TRY_VOID(write_whole_file(folder_ / record.picture_file(), bytes));
  if (auto written = write_record(record); !written) {
    (void)remove_file(folder_ / record.picture_file());
    return fail(written.error().message);
  }
  // Inserts at the place newer gives, so the list stays sorted even when an older time arrives
  // late.
  records_.insert(std::upper_bound(records_.begin(), records_.end(), record, newer), record);
  bytes_ += record.size;
  evict();
  // The local copy is returned, because evict may have shifted or erased the element in records_.
  return record;
}

Result<PicturePage> PictureStore::list(std::uint64_t offset, std::uint64_t count) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  PicturePage page;
  page.total = records_.size();
  // An offset past the end gives an empty page that still carries the total. The test also keeps
  // the subtraction below from wrapping: of 10 records, offset 8 and count 5 give 2.
  if (offset < records_.size()) {
    const auto from = records_.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto to = from + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, records_.size() - offset));
    page.records.assign(from, to);
  }
  return page;
}

// Checks the file against its record on each read. The damaged flag changes in memory alone, and a
// read that matches again clears it.
Result<KeptPicture> PictureStore::read(std::string_view id) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  auto record = find(id);
  if (record == records_.end()) return fail("no kept picture `" + std::string(id) + "`");
  VELUMO_TRY(bytes, read_whole_file(folder_ / record->picture_file(), kMaxPictureBytes));
  const std::string damaged = "the kept picture `" + record->id + "` is damaged: ";
  if (bytes.size() != record->size) {
    record->damaged = true;
    return fail(damaged + "its file holds " + std::to_string(bytes.size()) + " bytes, " + std::to_string(record->size) +
                " were kept");
  }
  if (checksum_of(bytes) != record->checksum) {
    record->damaged = true;
    return fail(damaged + "its bytes are not the ones kept");
  }
  record->damaged = false;
  return KeptPicture{record->mime, std::move(bytes)};
}

Result<std::string> PictureStore::file_of(std::string_view id) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  auto record = find(id);
  if (record == records_.end()) return fail("no kept picture `" + std::string(id) + "`");
  return (folder_ / record->picture_file()).string();
}

Result<void> PictureStore::remove(std::string_view id) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  auto record = find(id);
  // An unknown id counts as removed, so a repeated call succeeds.
  if (record == records_.end()) return {};
  VELUMO_TRY_VOID(remove_files(*record));
  // The size is subtracted first, as erase makes the iterator invalid.
  bytes_ -= record->size;
  records_.erase(record);
  return {};
}

// Starred pictures stay. A failure stops the loop, and what was removed until then is already gone
// from disk, list and sum together.
Result<void> PictureStore::clear() {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->starred) {
      ++it;
      continue;
    }
    VELUMO_TRY_VOID(remove_files(*it));
    bytes_ -= it->size;
    it = records_.erase(it);
  }
  return {};
}

// Counts the starred pictures, and extra as if it were starred. extra is recognised by its
// address, so it must point into records_; a copy would not be counted.
bool PictureStore::starred_fit(const PictureLimit& limit, const PictureRecord* extra) const {
  std::uint64_t count = 0, bytes = 0;
  for (const PictureRecord& record : records_)
    if (record.starred || &record == extra) {
      ++count;
      bytes += record.size;
    }
  return count <= limit.max_count && bytes <= limit.max_bytes;
}

Result<PictureRecord> PictureStore::set_starred(std::string_view id, bool starred) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  auto record = find(id);
  if (record == records_.end()) return fail("no kept picture `" + std::string(id) + "`");
  if (record->starred == starred) return *record;
  // Starred pictures are not evicted, so they have to fit the limit on their own.
  if (starred && !starred_fit(limit_, &*record))
    return fail("the starred pictures may not pass the limit (" + std::to_string(limit_.max_count) + " pictures, " +
                std::to_string(limit_.max_bytes) + " bytes): unstar some first");
  // A changed copy is written first, so the entry in memory keeps its old star if the write fails.
  PictureRecord changed = *record;
  changed.starred = starred;
  VELUMO_TRY_VOID(write_record(changed));
  record->starred = starred;
  // Without its star the picture may be evicted at once, which would leave the iterator invalid;
  // hence the copy is returned.
  if (!starred) evict();
  return changed;
}

Result<PictureLimit> PictureStore::limit() {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  return limit_;
}

// Tests that the starred pictures fit, not the ranges of checked_limit. A value outside those
// would be replaced by the default at the next load.
Result<PictureLimit> PictureStore::set_limit(PictureLimit limit) {
  std::lock_guard guard(lock_);
  VELUMO_TRY_VOID(load());
  if (!starred_fit(limit, nullptr))
    return fail("the starred pictures may not pass the limit (" + std::to_string(limit.max_count) + " pictures, " +
                std::to_string(limit.max_bytes) + " bytes): unstar some first");
  VELUMO_TRY_VOID(make_folder());
  VELUMO_TRY_VOID(write_whole_file(folder_ / kLimitFile, text_bytes(limit_json(limit).dump())));
  limit_ = limit;
  evict();
  return limit_;
}

// Walks from the oldest record towards the newest and stops at the newest kNewestAlwaysKept, even
// if the limit is still passed. With 32 records and a count limit of 30, indexes 31 and 30 go; if
// 31 is starred, only 30 goes and 31 records remain.
void PictureStore::evict() {
  for (std::size_t i = records_.size(); i > kNewestAlwaysKept;) {
    if (records_.size() <= limit_.max_count && bytes_ <= limit_.max_bytes) return;
    --i;
    if (records_[i].starred) continue;
    // A failed removal ends the pass without an error and leaves the entry listed, so a later pass
    // can try it again.
    if (!remove_files(records_[i])) return;
    bytes_ -= records_[i].size;
    // Erasing moves only the records behind i, which were visited before, so the walk can go on.
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace velumo::pictures
