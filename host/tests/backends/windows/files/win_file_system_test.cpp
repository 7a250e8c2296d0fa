// The Windows file system's guarantees, on real files under Wine (or Windows): a page's
// path is walked from its root without Win32's rewriting and without passing a link, the
// folders on the way held against renaming; owner-only entries grant the user alone;
// reads, writes, appends and maps; Czech (and other non-ASCII) names both ways; start-up's
// thread with its large stack.
#include "backends/windows/files/win_file_system.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "backends/windows/files/win_walk.h"
#include "ports/stack_thread.h"
#include "support/files.h"

namespace velumo::platform {
namespace {

namespace stdfs = std::filesystem;
using test::read_file;

// Two error codes are equal only if number and category both match, so a Win32 code put in the
// generic category would fail these comparisons even with the right number.
std::error_code windows_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack.
const std::error_code kStoppedOnLink = windows_error(681);

// Drops the value so that results of different types fit in one table. A call that succeeded gives
// nullopt, which equals no expected error, so an unexpected success fails the comparison as well.
template <class T>
std::optional<std::error_code> error_of(const FileResult<T>& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Truncation is on by default, so opening an existing file with this mode empties it; a test that
// appends has to clear the flag first. The permissions are written as POSIX mode bits.
OpenMode writing(OpenMode::Create create = OpenMode::Create::IfMissing, std::uint32_t permissions = 0666) {
  OpenMode mode;
  mode.write = true;
  mode.truncate = true;
  mode.create = create;
  mode.permissions = permissions;
  return mode;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A temporary folder and the page's spelling of paths in it (UTF-8, the system's separator).
struct WinTree {
  test::TempFolder tmp;
  std::shared_ptr<FileSystem> files = make_windows_file_system();
  // Goes through char8_t because a plain narrow string need not be read as UTF-8 on Windows.
  // Normalizing turns '/' into '\\' but also folds "." and ".." away, so tests that need such
  // components append them to the result by hand.
  [[nodiscard]] std::string at(const std::string& name = "") const {
    const auto path = name.empty() ? tmp.path() : tmp.path() / stdfs::path(std::u8string(name.begin(), name.end()));
    const auto text = path.lexically_normal().u8string();
    return {text.begin(), text.end()};
  }
  // The same entry for the standard library and direct Win32 calls, used to set up and check the
  // disk without going through the file system under test.
  [[nodiscard]] stdfs::path native(const std::string& name) const {
    return tmp.path() / stdfs::path(std::u8string(name.begin(), name.end()));
  }
};

TEST(WindowsFileSystem, APagePathIsWalkedFromItsRootAsItIsSpelt) {
  WinTree tree;
  auto& files = *tree.files;
  stdfs::create_directories(tree.native("real/sub"));
  std::ofstream(tree.native("real/file")) << "inside";
  std::ofstream(tree.native("plain")) << "plain";

  // at() returns backslashes, so this copy shows that forward slashes are accepted too; the
  // doubled separators below must count as one.
  std::string forward = tree.at("real/file");
  std::replace(forward.begin(), forward.end(), '\\', '/');
  EXPECT_EQ(files.entry_kind(tree.at("real")), EntryKind::Folder);
  EXPECT_EQ(files.entry_kind(tree.at("real/file")), EntryKind::File);
  EXPECT_EQ(files.entry_kind(forward), EntryKind::File) << forward;
  EXPECT_EQ(files.entry_kind(tree.at() + "\\\\real\\\\file"), EntryKind::File);
  // The first three characters are the drive, the colon and the separator, as in "C:\". The
  // two-character form without the separator is refused in the table below.
  EXPECT_EQ(files.entry_kind(tree.at().substr(0, 3)), EntryKind::Folder) << "the drive's root";

  const auto not_found = windows_error(ERROR_FILE_NOT_FOUND);
  const auto not_a_folder = windows_error(ERROR_DIRECTORY);
  const std::string drive = tree.at().substr(0, 2);
  // The calls run while the table is being filled, before the first comparison. Rows are told
  // apart by code: a missing entry gives ERROR_FILE_NOT_FOUND, a file where a folder is needed
  // gives ERROR_DIRECTORY, and a component that is malformed has codes of its own.
  const struct {
    const char* what;
    std::optional<std::error_code> error;
    std::error_code expected;
  } refused[] = {
      {"a relative path", error_of(files.entry_kind("real\\file")), not_found},
      {"a path without its drive", error_of(files.entry_kind(tree.at("real/file").substr(2))), not_found},
      {"the drive alone (its current folder)", error_of(files.entry_kind(drive)), not_found},
      {"a NUL inside", error_of(files.entry_kind(tree.at("real") + std::string(1, '\0') + "x")), not_found},
      {"the system's own namespace", error_of(files.entry_kind("\\\\?\\" + tree.at("real/file"))), not_found},
      {"a device path", error_of(files.open("\\\\.\\NUL", OpenMode::reading())), not_found},
      // Win32 would open the NUL device for this name, and "file" for "file." and "file ".
      {"a device's name in a folder", error_of(files.open(tree.at("real/NUL"), OpenMode::reading())), not_found},
      {"a trailing dot", error_of(files.open(tree.at("real/file."), OpenMode::reading())), not_found},
      {"a trailing space", error_of(files.open(tree.at("real/file "), OpenMode::reading())), not_found},
      {"a missing folder on the way", error_of(files.open(tree.at("gone/file"), OpenMode::reading())), not_found},
      {"a file on the way: open", error_of(files.open(tree.at("plain/x"), writing())), not_a_folder},
      {"a file on the way: kind", error_of(files.entry_kind(tree.at("plain/x"))), not_a_folder},
      {"a file on the way: make", error_of(files.make_folder(tree.at("plain/x"), 0777)), not_a_folder},
      {"a file listed", error_of(files.list_folder(tree.at("plain"))), not_a_folder},
      {"a parent component", error_of(files.open(tree.at() + "\\real\\..\\plain", OpenMode::reading())),
       windows_error(ERROR_BAD_PATHNAME)},
      {"a current-folder component", error_of(files.open(tree.at() + "\\.\\plain", OpenMode::reading())),
       windows_error(ERROR_BAD_PATHNAME)},
      {"an alternate data stream", error_of(files.open(tree.at("plain:hidden"), writing())),
       windows_error(ERROR_INVALID_NAME)},
      {"text that is not UTF-8", error_of(files.open(tree.at() + "\\\xC3\x28.png", writing())),
       windows_error(ERROR_NO_UNICODE_TRANSLATION)},
      {"a folder opened as a file", error_of(files.open(tree.at("real"), OpenMode::reading())),
       std::make_error_code(std::errc::is_a_directory)},
      {"a folder opened to write", error_of(files.open(tree.at("real/sub"), writing())),
       std::make_error_code(std::errc::is_a_directory)},
      {"an existing folder made", error_of(files.make_folder(tree.at("real/sub"), 0777)),
       windows_error(ERROR_ALREADY_EXISTS)},
  };
  for (const auto& c : refused) {
    ASSERT_TRUE(c.error) << c.what;
    EXPECT_EQ(*c.error, c.expected) << c.what << ": " << c.error->message();
  }
  // The wording of the generic category belongs to the standard library, so it is pinned
  // separately from the codes compared above.
  EXPECT_EQ(std::make_error_code(std::errc::is_a_directory).message(), "Is a directory");
  // Several refused rows used a truncating mode on or below this file; its text shows that none of
  // them emptied it.
  EXPECT_EQ(read_file(tree.native("plain")), "plain");
  auto listing = files.list_folder(tree.at("real"));
  ASSERT_TRUE(listing) << listing.error().message();
  // A folder lists its entries in no promised order, so they are sorted before the comparison. The
  // exact match also shows that "." and ".." are left out and that no refused call left an entry
  // behind. After the name, the flags stand for folder, file and link.
  std::sort(listing->begin(), listing->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(*listing, (std::vector<FolderEntry>{{"file", false, true, false}, {"sub", true, false, false}}));
}

// The folders above the entry stay held until the entry is open: none can be renamed (nor
// a link put in its place) in between.
TEST(WindowsFileSystem, TheFoldersOfAWalkCannotBeRenamedWhileHeld) {
  WinTree tree;
  stdfs::create_directories(tree.native("a/b"));
  std::ofstream(tree.native("a/b/file")) << "x";
  {
    // The returned walk owns the hold on the folders, so it has to stay alive for the whole inner
    // block. Letting it go out of scope is what releases them.
    auto walked = win::walk_to_entry(tree.at("a/b/file"));
    ASSERT_TRUE(walked) << walked.error().message();
    // Both levels are tried because holding only the nearest folder would still let the one above
    // it be swapped.
    for (const char* folder : {"a", "a/b"}) {
      EXPECT_FALSE(::MoveFileExW(tree.native(folder).c_str(), tree.native("moved").c_str(), 0)) << folder;
      // The last error belongs to the thread and later system calls may overwrite it, so no other
      // call should be put between the move and this check.
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << folder;
    }
  }
  // The same move that failed above now works, which shows that the hold was the cause and not the
  // path or its permissions.
  EXPECT_TRUE(::MoveFileExW(tree.native("a").c_str(), tree.native("moved").c_str(), 0)) << "released with the walk";
}

// A symbolic link or junction to a folder, and a symbolic link to a file.
struct Links {
  // The flags are independent: a system may make one kind and not the other, and each half of the
  // link test runs on its own flag. The reason is filled in only when both are false.
  bool folder_link = false;
  bool file_link = false;
  std::string why_none;
};

// GetFileAttributesW describes the link itself and not its target. A missing path gives
// INVALID_FILE_ATTRIBUTES, which has all bits set and would pass the flag test if it were not
// excluded first.
bool is_reparse_point(const stdfs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction made as the mount manager makes one: FSCTL_SET_REPARSE_POINT on an empty
// folder, with the target's NT path and its printable one.
bool make_junction(const stdfs::path& link, const stdfs::path& target) {
  // The reparse data needs an existing empty folder to sit on, so the link's name must be free
  // beforehand. When a later step fails the plain folder stays, and make_links removes it.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT
  // makes the handle refer to the folder itself and not to anything it points at.
  const HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring(), print = target.wstring();
  // Both names are stored with their terminating NUL. For the target "C:\t" the substitute has 8
  // characters and the printable name 4, so this is (8 + 1 + 4 + 1) * 2 = 28 bytes and the buffer,
  // with two 8-byte headers in front, is 44.
  const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(8 + 8 + path_bytes);
  // The fields are 16 bits wide, so the path bytes plus 8 must stay below 65536. Copying with
  // memcpy avoids writing through a cast pointer, and bytes 6 and 7, which are never written, keep
  // the vector's zero.
  auto put16 = [&](std::size_t at, std::size_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(buffer.data() + at, &v, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  // Counts what follows the first 8 bytes: for "C:\t" that is 8 + 28 = 36. A length that disagrees
  // with the buffer's size makes the call fail.
  put16(4, 8 + path_bytes);                                    // ReparseDataLength
  put16(8, 0);                                                 // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));              // SubstituteNameLength
  // Name offsets count from the start of the path area at byte 16, not from the start of the
  // buffer, and lengths leave out the NUL. With "C:\t" the printable name starts at offset 18,
  // after 16 bytes of text and a 2-byte NUL.
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));        // PrintNameOffset
  put16(14, print.size() * sizeof(wchar_t));                   // PrintNameLength
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const bool set = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &returned, nullptr);
  ::CloseHandle(folder);
  return set;
}

// SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE: without it Windows asks for a privilege that
// only developer mode or an administrator has.
constexpr DWORD kUnprivileged = 0x2;

// Expects "real" and "outside" to exist, and "linked" and "real/link" to be free. The result of
// CreateSymbolicLinkW is not used; what is then on the disk decides, because the call can report
// success without making a link.
Links make_links(const WinTree& tree) {
  Links made;
  ::CreateSymbolicLinkW(tree.native("real/link").c_str(), tree.native("outside").c_str(), kUnprivileged);
  made.file_link = is_reparse_point(tree.native("real/link"));
  // Whatever the call made that is not a link is removed, so a leftover cannot pass for one;
  // removing a missing path does nothing.
  if (!made.file_link) stdfs::remove(tree.native("real/link"));
  ::CreateSymbolicLinkW(tree.native("linked").c_str(), tree.native("real").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
  made.folder_link = is_reparse_point(tree.native("linked"));
  if (!made.folder_link) {
    std::error_code ignored;
    // The name has to be free again before the fallback, since make_junction starts by creating a
    // folder there and gives up if one exists. A junction is worth trying because it does not need
    // the privilege that symbolic links do.
    stdfs::remove(tree.native("linked"), ignored);
    made.folder_link = make_junction(tree.native("linked"), tree.native("real")) && is_reparse_point(tree.native("linked"));
    // Clears the empty folder that a failed junction leaves behind, so that "linked" is either a
    // real link or absent.
    if (!made.folder_link) stdfs::remove(tree.native("linked"), ignored);
  }
  if (!made.folder_link && !made.file_link)
    made.why_none =
        "this system makes no reparse points: Wine 8's CreateSymbolicLinkW reports success and makes nothing, its "
        "FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED, and it shows a Unix symbolic link as what it "
        "points at";
  return made;
}

TEST(WindowsFileSystem, NoLinkIsFollowedOnTheWayNorAtTheEnd) {
  WinTree tree;
  auto& files = *tree.files;
  stdfs::create_directory(tree.native("real"));
  std::ofstream(tree.native("real/file")) << "inside";
  std::ofstream(tree.native("outside")) << "outside";
  const Links links = make_links(tree);
  if (!links.folder_link && !links.file_link) GTEST_SKIP() << links.why_none;

  if (links.folder_link) {
    // This file does exist behind the link, so an error cannot come from a missing target; only
    // the link on the way can cause it.
    const std::string through = tree.at("linked/file");
    const auto always_true = [](std::string_view) { return true; };
    EXPECT_EQ(files.entry_kind(tree.at("linked")), EntryKind::Link);
    const struct {
      const char* what;
      std::optional<std::error_code> error;
    } refused[] = {
        {"read through a linked folder", error_of(files.open(through, OpenMode::reading()))},
        {"write through a linked folder", error_of(files.open(through, writing()))},
        {"kind through a linked folder", error_of(files.entry_kind(through))},
        {"list a linked folder", error_of(files.list_folder(tree.at("linked")))},
        {"make in a linked folder", error_of(files.make_folder(tree.at("linked/made"), 0700))},
        {"make below a linked folder", error_of(files.make_folders(tree.at("linked/a/b"), 0700, always_true))},
    };
    // The calls have already run by now. The expected code is the one for stopping at a link, so a
    // refusal for another reason, such as an entry that was not found, fails as well.
    for (const auto& c : refused) {
      ASSERT_TRUE(c.error) << c.what;
      EXPECT_EQ(*c.error, kStoppedOnLink) << c.what << ": " << c.error->message();
    }
    // A folder made through the link would appear inside "real", so its absence there shows that
    // the calls stopped before creating anything.
    EXPECT_FALSE(stdfs::exists(tree.native("real/made")));
    EXPECT_FALSE(stdfs::exists(tree.native("real/a")));
    // The program's own files may lie behind a linked folder.
    auto behind = files.open_own(tree.native("linked/file"), OpenMode::reading());
    // open_own passes a linked folder on the way, unlike open, but the file part below shows that
    // it still stops when the last component is a link.
    EXPECT_TRUE(behind) << behind.error().message();
    auto listing = files.list_folder(tree.at());
    ASSERT_TRUE(listing) << listing.error().message();
    const auto entry = std::find_if(listing->begin(), listing->end(), [](const auto& e) { return e.name == "linked"; });
    ASSERT_NE(entry, listing->end());
    // A linked folder is marked both as a folder and as a link, so code that descends into folders
    // has to look at the last flag too.
    EXPECT_EQ(*entry, (FolderEntry{"linked", true, false, true}));
  }
  if (links.file_link) {
    const std::string link = tree.at("real/link");
    EXPECT_EQ(files.entry_kind(link), EntryKind::Link);
    EXPECT_EQ(error_of(files.open(link, OpenMode::reading())), kStoppedOnLink);
    EXPECT_EQ(error_of(files.open(link, writing())), kStoppedOnLink);
    EXPECT_EQ(error_of(files.open_own(tree.native("real/link"), writing())), kStoppedOnLink);
    // Create::New demands that nothing has the name yet. The link itself occupies it, so the
    // answer is that the file exists and not that a link was met.
    EXPECT_EQ(error_of(files.open_own(tree.native("real/link"), writing(OpenMode::Create::New))),
              windows_error(ERROR_FILE_EXISTS));
    EXPECT_EQ(error_of(files.map_own(tree.native("real/link"))), kStoppedOnLink);
  }
  // The truncating opens above would have emptied this file had any of them followed the link.
  EXPECT_EQ(read_file(tree.native("outside")), "outside");
}

// The SIDs the entry's DACL allows anything to.
std::vector<std::string> allowed_sids(const stdfs::path& path) {
  // The list points into the descriptor's memory, so only the descriptor is freed, and only after
  // the loop. An unreadable entry gives a text that is no SID, which the owner-only comparison
  // rejects.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
    return {"<unreadable>"};
  std::vector<std::string> sids;
  // A null DACL means access for everybody but has no entries to walk. It gives an empty list, and
  // the owner-only test then fails because the user is not found in it.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // Entry types differ in layout, so the type is checked before SidStart is used. That field is
    // only the first part of a SID of variable length that runs on behind the structure.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    char* text = nullptr;
    if (::ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &text)) {
      sids.emplace_back(text);
      ::LocalFree(text);
    }
  }
  ::LocalFree(descriptor);
  return sids;
}

std::string current_user_sid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  // The first call passes no buffer and is meant to fail, giving just the size. TOKEN_USER is
  // followed by a SID of variable length, so sizeof would be too small.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size);
  ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
  ::CloseHandle(token);
  // User.Sid points into the vector filled above, which must therefore outlive the conversion. The
  // text is allocated by the system and released with LocalFree.
  char* text = nullptr;
  ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  // A failed conversion leaves the pointer null and yields an empty string, which the caller
  // asserts against before comparing anything.
  std::string sid = text ? text : "";
  ::LocalFree(text);
  return sid;
}

// Owner-only is an ACL for the user alone, given at creation. Wine keeps no ACL of its own:
// it gives the file Unix permissions from it and answers a DACL made from those, with
// LocalSystem ("S-1-5-18") beside the owner; Windows answers the ACL as made.
TEST(WindowsFileSystem, OwnerOnlyEntriesGrantTheUserAlone) {
  WinTree tree;
  auto& files = *tree.files;
  const std::string user = current_user_sid();
  ASSERT_FALSE(user.empty());
  // No permissions are passed for a unique folder or an own folder, yet both appear in the list of
  // private entries below.
  auto unique = files.make_unique_folder(tree.tmp.path());
  ASSERT_TRUE(unique) << unique.error().message();
  ASSERT_TRUE(files.make_own_folder(tree.native("own")));
  EXPECT_TRUE(files.make_own_folder(tree.native("own"))) << "an existing folder is left as it is";
  auto own_file = files.open_own(tree.native("own/picture.png"), writing(OpenMode::Create::New, 0600));
  ASSERT_TRUE(own_file) << own_file.error().message();
  ASSERT_TRUE((*own_file)->close());
  ASSERT_TRUE(files.make_folder(tree.at("page-private"), 0700));
  // "deep" is created only on the way to "deep/private", and both are checked below: the
  // permissions apply to each folder made, not just to the last.
  ASSERT_TRUE(files.make_folders(tree.at("deep/private"), 0700, [](std::string_view) { return true; }));
  auto page_file = files.open(tree.at("page-private.png"), writing(OpenMode::Create::IfMissing, 0600));
  ASSERT_TRUE(page_file) << page_file.error().message();
  ASSERT_TRUE((*page_file)->close());

  // Two conditions per entry: the user must be among the allowed SIDs, so an empty list does not
  // pass, and no SID may be there besides the user's and LocalSystem's.
  for (const stdfs::path& path : {*unique, tree.native("own"), tree.native("own/picture.png"),
                                  tree.native("page-private"), tree.native("deep"), tree.native("deep/private"),
                                  tree.native("page-private.png")}) {
    const auto sids = allowed_sids(path);
    EXPECT_NE(std::find(sids.begin(), sids.end(), user), sids.end()) << path.string();
    for (const auto& sid : sids) EXPECT_TRUE(sid == user || sid == "S-1-5-18") << path.string() << " allows " << sid;
  }

  // Anything else gets its folder's ACL, which lets others in too.
  ASSERT_TRUE(files.make_folder(tree.at("shared"), 0755));
  auto shared_file = files.open(tree.at("shared.png"), writing(OpenMode::Create::IfMissing, 0644));
  ASSERT_TRUE(shared_file) << shared_file.error().message();
  ASSERT_TRUE((*shared_file)->close());
  // The counterpart to the check above: at least one further SID must appear. It depends on the
  // temporary folder's own ACL, which has to let in somebody else for the new entries to inherit.
  for (const char* name : {"shared", "shared.png"}) {
    const auto sids = allowed_sids(tree.native(name));
    EXPECT_TRUE(std::any_of(sids.begin(), sids.end(), [&](const auto& sid) { return sid != user && sid != "S-1-5-18"; }))
        << name;
  }
}

TEST(WindowsFileSystem, UniqueFoldersAreNewAndDrawnAtRandom) {
  WinTree tree;
  auto& files = *tree.files;
  // Two calls with the same parent must give different names, and each folder must lie directly in
  // that parent.
  auto a = files.make_unique_folder(tree.tmp.path());
  auto b = files.make_unique_folder(tree.tmp.path());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), tree.tmp.path());
  const std::string name = a->filename().string();
  EXPECT_EQ(name.size(), 6u);
  // The cast matters because isalnum is undefined for negative values, which a plain char may
  // hold.
  EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      << name;
  EXPECT_TRUE(stdfs::is_directory(*a));
  // The parent is not created on demand. Its absence is reported as ERROR_PATH_NOT_FOUND here,
  // while a page's path with a folder missing on the way gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(error_of(files.make_unique_folder(tree.native("missing"))), windows_error(ERROR_PATH_NOT_FOUND));
}

TEST(WindowsFileSystem, FilesAreWrittenAppendedReadAndMapped) {
  WinTree tree;
  auto& files = *tree.files;
  const auto path = tree.native("f.bin");
  auto made = files.open_own(path, writing(OpenMode::Create::New));
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_TRUE((*made)->write(bytes("0123456789")));
  ASSERT_TRUE((*made)->close());
  // Closing leaves the object in place, so a late write has to come back as an error and not reach
  // a handle the system may have given out again.
  EXPECT_EQ(error_of((*made)->write(bytes("x"))), windows_error(ERROR_INVALID_HANDLE)) << "written after close";
  EXPECT_EQ(error_of(files.open_own(path, writing(OpenMode::Create::New))), windows_error(ERROR_FILE_EXISTS));
  EXPECT_EQ(error_of(files.open_own(tree.native("gone"), OpenMode::reading())), windows_error(ERROR_FILE_NOT_FOUND));

  // Create::No requires the file to exist. Without the truncation the old digits would remain
  // behind the new text, as "abc3456789".
  auto truncated = files.open(tree.at("f.bin"), writing(OpenMode::Create::No));
  ASSERT_TRUE(truncated) << truncated.error().message();
  ASSERT_TRUE((*truncated)->write(bytes("abc")));
  ASSERT_TRUE((*truncated)->close());
  EXPECT_EQ(read_file(path), "abc");

  // Appends go to the end as it is at each write, even after another handle wrote there.
  OpenMode append = writing(OpenMode::Create::No);
  // writing() turns truncation on, which would empty the file before the first append.
  append.truncate = false;
  append.append = true;
  auto appending = files.open(tree.at("f.bin"), append);
  ASSERT_TRUE(appending) << appending.error().message();
  ASSERT_TRUE((*appending)->write(bytes("de")));
  // The temporary stream closes at the end of this statement, so "fg" is in the file before the
  // next write. A handle that kept its own position would put "hi" at offset 5 and leave
  // "abcdehi". The line also needs the open append handle to let others write.
  std::ofstream(path, std::ios::app) << "fg";
  ASSERT_TRUE((*appending)->write(bytes("hi")));
  ASSERT_TRUE((*appending)->close());
  EXPECT_EQ(read_file(path), "abcdefghi");

  auto reading = files.open(tree.at("f.bin"), OpenMode::reading());
  ASSERT_TRUE(reading) << reading.error().message();
  std::uint8_t buffer[4];
  EXPECT_EQ((*reading)->read(buffer), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
  EXPECT_EQ(error_of((*reading)->write(bytes("x"))), windows_error(ERROR_ACCESS_DENIED)) << "opened to read";
  std::uint8_t rest[16];
  // The file has 9 bytes: 4 were read, 5 are left and the buffer takes 16. A short read is
  // therefore no error, and only 0 means the end.
  EXPECT_EQ((*reading)->read(rest), 5u);
  EXPECT_EQ((*reading)->read(rest), 0u) << "the end";

  std::string content(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes, so each 4096-byte page would look the same. Adding i /
  // 4096 shifts the pattern by one per page: page 0 starts with 0 and page 1 with 1, so
  // neighbouring pages that were swapped would show.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
  // Binary mode is needed because the pattern contains the newline byte, which text mode would
  // write as two bytes.
  std::ofstream(tree.native("package"), std::ios::binary) << content;
  std::ofstream(tree.native("empty")) << "";
  auto mapped = files.map_own(tree.native("package"));
  ASSERT_TRUE(mapped) << mapped.error().message();
  const auto view = (*mapped)->bytes();
  // Compared inside EXPECT_TRUE so that a failure does not print 3 MiB of bytes.
  EXPECT_TRUE(std::string(view.begin(), view.end()) == content);
  // Windows refuses to create a mapping of a file with no bytes, so an empty file needs its own
  // path to succeed with an empty view.
  auto empty = files.map_own(tree.native("empty"));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE((*empty)->bytes().empty());
  EXPECT_EQ(error_of(files.map_own(tree.tmp.path())), std::make_error_code(std::errc::is_a_directory));
}

TEST(WindowsFileSystem, MakeFoldersAsksForEachMissingFolderOnly) {
  WinTree tree;
  auto& files = *tree.files;
  stdfs::create_directory(tree.native("have"));
  std::vector<std::string> asked;
  auto made = files.make_folders(tree.at("have/a/b"), 0777, [&](std::string_view folder) {
    asked.emplace_back(folder);
    return true;
  });
  ASSERT_TRUE(made) << made.error().message();
  // "have" exists and is not asked about. The missing folders come from the top down, each as a
  // full path in the page's own spelling.
  EXPECT_EQ(asked, (std::vector<std::string>{tree.at("have/a"), tree.at("have/a/b")}));
  EXPECT_TRUE(stdfs::is_directory(tree.native("have/a/b")));

  asked.clear();
  auto refused = files.make_folders(tree.at("have/c/d"), 0777, [&](std::string_view folder) {
    asked.emplace_back(folder);
    return false;
  });
  EXPECT_EQ(error_of(refused), make_error_code(FileFault::Refused));
  // The first refusal ends the call: "have/c/d" is never asked about, and "have/c" does not exist
  // afterwards because the question comes before the creation.
  EXPECT_EQ(asked, std::vector<std::string>{tree.at("have/c")});
  EXPECT_FALSE(stdfs::exists(tree.native("have/c")));
}

// Names go to the system as UTF-16 and come back as the same UTF-8, characters outside the
// Basic Multilingual Plane (surrogate pairs) included.
TEST(WindowsFileSystem, CzechNamesGoAndComeBackAsTheyAre) {
  WinTree tree;
  auto& files = *tree.files;
  const std::string folder = "Obrázky/Výlety";
  const std::string name = "Příliš žluťoučký kůň úpěl ďábelské ódy.png";
  const std::string horse = "\xF0\x9F\x90\xB4 kůň.png";  // U+1F434
  ASSERT_TRUE(files.make_folders(tree.at(folder), 0777, [](std::string_view) { return true; }));
  // The second name starts with U+1F434, which is one code point but two UTF-16 units, D83D and
  // DC34. A conversion that handled units one by one would not give back the same four UTF-8
  // bytes.
  for (const auto& file : {name, horse}) {
    auto made = files.open(tree.at(folder + "/" + file), writing(OpenMode::Create::New));
    ASSERT_TRUE(made) << made.error().message();
    // Each file contains its own name, so opening the wrong one of the two would show in the text
    // read back.
    ASSERT_TRUE((*made)->write(bytes(file)));
    ASSERT_TRUE((*made)->close());
    EXPECT_EQ(read_file(tree.native(folder + "/" + file)), file) << "the name on disk is the UTF-16 of the UTF-8";
  }
  auto listing = files.list_folder(tree.at(folder));
  ASSERT_TRUE(listing) << listing.error().message();
  std::vector<std::string> names;
  for (const auto& entry : *listing) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  // Strings sort by unsigned byte, so the name starting with 'P' (0x50) comes before the one
  // starting with 0xF0.
  EXPECT_EQ(names, (std::vector<std::string>{name, horse}));
  EXPECT_EQ(files.entry_kind(tree.at("Obrázky")), EntryKind::Folder);
}

// Start-up's thread has the stack it asked for: 6 MiB of frames would overflow the
// executable's default of 2 MiB.
TEST(WindowsStackThread, RunsTheWorkOnAThreadWithTheStackItAskedFor) {
  // Both variables are plain and shared with the other thread. Reading them below is correct only
  // because the call returns after the work has ended.
  std::thread::id ran_on;
  int sum = 0;
  auto ran = run_on_thread_with_stack(8u << 20, [&] {
    ran_on = std::this_thread::get_id();
    // volatile keeps the compiler from dropping the array or its accesses. The 8 MiB asked for
    // leave 2 MiB beyond this frame for everything else on the stack.
    volatile char frame[6 << 20];
    // One write per 4096-byte page touches the whole frame. The values are the page numbers 0 to
    // 1535 cut to a char; where char is signed, every 256 of them add up to -128, so the sum is 6
    // * -128 = -768 and not zero.
    for (std::size_t i = 0; i < sizeof frame; i += 4096) frame[i] = static_cast<char>(i >> 12);
    for (std::size_t i = 0; i < sizeof frame; i += 4096) sum += frame[i];
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_NE(sum, 0) << "the work had finished when the call returned";
}

}  // namespace
}  // namespace velumo::platform
