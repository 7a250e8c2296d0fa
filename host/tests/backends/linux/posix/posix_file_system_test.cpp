// The Linux file system's guarantees, on real files: a page's path reaches nothing through
// a link on the way or at its end (deterministically here; the fs service's race test
// swaps links while it works); the program's own files may lie behind a linked folder but
// are never a link themselves; owner-only folders and files, made new; the read-only map;
// a FIFO refused without waiting.
#include "backends/linux/posix/posix_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "support/files.h"

namespace velumo::platform {
namespace {

namespace stdfs = std::filesystem;
using test::read_file;

// tmp/real/file ("inside"), tmp/outside ("outside"), tmp/linked → real, tmp/real/link → outside.
struct Tree {
  // Declared before the other member and filled by the constructor body, so the folder already
  // exists when at() resolves it.
  test::TempFolder tmp;
  std::shared_ptr<FileSystem> files = make_posix_file_system();
  Tree() {
    // The folder has to come before the file inside it. Each temporary ofstream closes at the end
    // of its own statement, so the texts are on disk before a test reads them.
    stdfs::create_directory(at("real"));
    std::ofstream(at("real/file")) << "inside";
    std::ofstream(at("outside")) << "outside";
    // Both link targets are absolute, because at() returns a canonical path; they resolve the same
    // wherever the link itself lies.
    stdfs::create_directory_symlink(at("real"), at("linked"));
    stdfs::create_symlink(at("outside"), at("real/link"));
  }
  // A page's path is a canonical one: no link above the temporary folder either.
  [[nodiscard]] std::string at(const std::string& name) const { return (stdfs::canonical(tmp.path()) / name).string(); }
};

// Drops the value type, so that results of opening, listing and making folders fit into one table.
// An empty optional means the operation succeeded.
template <class T>
std::optional<std::error_code> error_of(const FileResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Truncation is on in every mode made here: an open that wrongly followed real/link would empty
// "outside", which the tests notice by reading it back.
OpenMode writing(OpenMode::Create create = OpenMode::Create::IfMissing) {
  OpenMode mode;
  mode.write = true;
  mode.truncate = true;
  mode.create = create;
  return mode;
}

TEST(PosixFileSystem, APagePathFollowsNoLinkOnTheWayNorAtItsEnd) {
  Tree tree;
  auto& files = *tree.files;
  EXPECT_EQ(files.entry_kind(tree.at("real")), EntryKind::Folder);
  EXPECT_EQ(files.entry_kind(tree.at("real/file")), EntryKind::File);
  EXPECT_EQ(files.entry_kind(tree.at("linked")), EntryKind::Link);
  EXPECT_EQ(files.entry_kind(tree.at("real/link")), EntryKind::Link);
  ASSERT_TRUE(files.open(tree.at("real/file"), OpenMode::reading()));

  // Names the same file as real/file, which has just opened, so a refusal here can come only from
  // the link on the way.
  const std::string through = tree.at("linked/file");
  // A link where a folder is needed gives "not a directory", and that includes listing the link
  // itself; a link in the place of the file gives "too many levels". Message texts are compared,
  // not the codes' categories.
  const std::string not_a_folder = std::make_error_code(std::errc::not_a_directory).message();
  const std::string a_link = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
  const struct {
    const char* what;
    std::optional<std::error_code> error;  // none: it succeeded
    std::string expected;
  } refused[] = {
      {"read through a linked folder", error_of(files.open(through, OpenMode::reading())), not_a_folder},
      {"write through a linked folder", error_of(files.open(through, writing())), not_a_folder},
      {"kind through a linked folder", error_of(files.entry_kind(through)), not_a_folder},
      {"list a linked folder", error_of(files.list_folder(tree.at("linked"))), not_a_folder},
      {"make in a linked folder", error_of(files.make_folder(tree.at("linked/made"), 0700)), not_a_folder},
      {"make below a linked folder",
       error_of(files.make_folders(tree.at("linked/a/b"), 0700, [](std::string_view) { return true; })), not_a_folder},
      {"read a link", error_of(files.open(tree.at("real/link"), OpenMode::reading())), a_link},
      {"write a link", error_of(files.open(tree.at("real/link"), writing())), a_link},
  };
  // The table's initializers have already run every operation, in order, before this loop looks at
  // the first result.
  for (const auto& c : refused) {
    ASSERT_TRUE(c.error) << c.what;
    EXPECT_EQ(c.error->message(), c.expected) << c.what;
  }
  EXPECT_EQ(read_file(tree.at("outside")), "outside");
  // Since linked points to real, linked/made and linked/a/b would have appeared here if the link
  // had been followed.
  EXPECT_FALSE(stdfs::exists(tree.at("real/made")));
  EXPECT_FALSE(stdfs::exists(tree.at("real/a")));

  auto listing = files.list_folder(tree.at("real"));
  ASSERT_TRUE(listing) << listing.error().message();
  // A folder is read in no fixed order, so the entries are sorted by name before the comparison.
  // The link to a file differs from the plain file only in its last flag.
  std::sort(listing->begin(), listing->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(*listing, (std::vector<FolderEntry>{{"file", false, true, false}, {"link", false, true, true}}));
}

TEST(PosixFileSystem, OwnFilesMayLieBehindALinkedFolderButAreNeverALink) {
  Tree tree;
  auto& files = *tree.files;
  auto behind = files.open_own(tree.at("linked/file"), OpenMode::reading());
  ASSERT_TRUE(behind) << behind.error().message();
  std::uint8_t buffer[16];
  // "inside" has 6 bytes, so the 16-byte buffer is filled only in part and the count tells the
  // real length.
  EXPECT_EQ((*behind)->read(buffer), 6u);

  const std::string link = tree.at("real/link");
  EXPECT_FALSE(files.open_own(link, OpenMode::reading()));
  EXPECT_FALSE(files.open_own(link, writing()));
  EXPECT_FALSE(files.open_own(link, writing(OpenMode::Create::New)));
  EXPECT_FALSE(files.map_own(link));
  EXPECT_EQ(read_file(tree.at("outside")), "outside");
}

TEST(PosixFileSystem, OwnerOnlyFoldersAndFilesAreMadeNew) {
  // The process's umask decides the mode of new entries, so it is pinned. Under 022 a folder asked
  // for with 0777 would come out as 0755, which the checks for 0700 would catch.
  const mode_t old_umask = ::umask(022);
  test::TempFolder tmp;
  auto files = make_posix_file_system();
  // Uses lstat, so a link would be judged itself and not its target. A missing path gives 07777,
  // which equals none of the modes expected below.
  auto mode_of = [](const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };

  auto a = files->make_unique_folder(tmp.path());
  auto b = files->make_unique_folder(tmp.path());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), tmp.path());
  EXPECT_EQ(a->filename().string().size(), 6u);
  EXPECT_EQ(mode_of(*a), 0700u);

  const auto own = tmp.path() / "own";
  ASSERT_TRUE(files->make_own_folder(own));
  EXPECT_EQ(mode_of(own), 0700u);
  EXPECT_TRUE(files->make_own_folder(own)) << "an existing folder is left as it is";

  OpenMode fresh = writing(OpenMode::Create::New);
  fresh.permissions = 0600;
  auto made = files->open_own(own / "picture.png", fresh);
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_TRUE((*made)->write(std::vector<std::uint8_t>{'P', 'N', 'G'}));
  ASSERT_TRUE((*made)->close());
  EXPECT_EQ(mode_of(own / "picture.png"), 0600u);
  // The same mode, truncation included, is used on a file that now exists: Create::New has to fail
  // before anything is cut, so the three bytes written first are still there.
  auto again = files->open_own(own / "picture.png", fresh);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "File exists");
  EXPECT_EQ(read_file(own / "picture.png"), "PNG");
  ::umask(old_umask);
}

TEST(PosixFileSystem, MapsAWholeFileAndRefusesAFifoWithoutWaiting) {
  test::TempFolder tmp;
  auto files = make_posix_file_system();
  std::string content(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes, so all 4096-byte blocks would look alike; i / 4096 shifts
  // each block by one. Byte 0 is 0 and byte 4096 is 28672 + 1, which is 1 after the cast, so
  // neighbouring blocks that were swapped or repeated show up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
  std::ofstream(tmp.path() / "package", std::ios::binary) << content;
  std::ofstream(tmp.path() / "empty") << "";

  auto mapped = files->map_own(tmp.path() / "package");
  ASSERT_TRUE(mapped) << mapped.error().message();
  const auto bytes = (*mapped)->bytes();
  // Compared inside EXPECT_TRUE, so a mismatch does not print both 3 MiB strings.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content);
  // mmap refuses a length of zero, so an empty file needs its own path to succeed with an empty
  // range.
  auto empty = files->map_own(tmp.path() / "empty");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE((*empty)->bytes().empty());

  // No reader and no writer will ever come: an open that waited would never return.
  const auto fifo = tmp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto not_regular = make_error_code(FileFault::NotRegularFile);
  EXPECT_EQ(files->map_own(fifo).error(), not_regular);
  EXPECT_EQ(files->open_own(fifo, OpenMode::reading()).error(), not_regular);
  // A non-blocking open for writing fails with ENXIO on a FIFO nobody reads; the caller must still
  // get the same NotRegularFile error as for reading.
  EXPECT_EQ(files->open_own(fifo, writing()).error(), not_regular);
  EXPECT_EQ(files->open(fifo.string(), OpenMode::reading()).error(), not_regular);
}

}  // namespace
}  // namespace velumo::platform
