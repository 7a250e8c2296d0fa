#pragma once
// Port: the file system. The Linux backend implements it over POSIX descriptors
// (backends/linux/posix/posix_file_system.cpp); a Windows backend does it over handles
// (CreateFileW). Stateless: one object serves every thread at once.
//
// Two kinds of path reach it:
//  - the page's paths (the fs and images services): the canonical form the file-system
//    scope tested (bridge/fs_scope.h: absolute, links resolved), as UTF-8 text. The port
//    reaches exactly that entry: it walks the path one component at a time, each folder
//    opened from the one before, and follows no link on the way nor at the end. A link
//    swapped in after the scope test (another local process renaming a link over a granted
//    file or over one of its folders) makes the operation fail instead of leading outside
//    the scope;
//  - the program's own files (the updater's temporary folders and their files, the drag
//    files under the cache folder): std::filesystem paths whose folders may be links as
//    the user set them up (a TMPDIR or ~/.cache behind a link); the entry itself is never
//    a link.
//
// Errors are std::error_code: the system's own, whose message() is the system's text that
// the services put unchanged into the page's error texts ("No such file or directory",
// "Is a directory", "File exists", "No space left on device"), or a FileFault for what no
// system code says.
//
// What every backend guarantees:
//  - the walk of a page's path: the root first ("/"; a drive or a share on Windows), then
//    every folder from the one before, none of them a link, then the entry, not a link
//    either; a link anywhere fails with the system's error for it. Linux:
//    openat(O_PATH | O_DIRECTORY | O_NOFOLLOW) from "/", the entry with O_NOFOLLOW (ELOOP,
//    or ENOTDIR for a folder that is a link). Windows: each component with
//    CreateFileW(FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS), refused when
//    its attributes carry FILE_ATTRIBUTE_REPARSE_POINT (a symbolic link or a junction), the
//    folders' handles held without FILE_SHARE_DELETE until the entry is open, so that none
//    of them can be renamed or replaced under the walk;
//  - an open never waits: a FIFO or device put in place of a file cannot hold a file
//    thread. Reading takes nothing but a regular file, writing no FIFO or socket:
//    FileFault::NotRegularFile (Linux: O_NONBLOCK, then fstat, then O_NONBLOCK cleared;
//    Windows: GetFileType must say FILE_TYPE_DISK);
//  - permissions are POSIX bits, given less the process's umask. A system without them
//    (Windows) gives an entry its folder's inherited ACL, and to one made owner-only
//    (make_unique_folder, make_own_folder, a file created with no bits for group and
//    others) an ACL that grants the current user alone. Either way from its creation on:
//    there is no moment in which another user could open it;
//  - a unique folder's name is drawn at random, and a name that exists is never taken over
//    (Linux: mkdtemp; Windows: CreateDirectoryW failing with ERROR_ALREADY_EXISTS draws
//    again);
//  - a map is read-only and private (Linux: mmap(PROT_READ, MAP_PRIVATE); Windows:
//    CreateFileMappingW(PAGE_READONLY) and MapViewOfFile(FILE_MAP_READ));
//  - no handle or descriptor is inherited by a process the program starts (O_CLOEXEC;
//    handles not inheritable).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velumo::platform {

template <class T>
using FileResult = std::expected<T, std::error_code>;

// What no system error says.
enum class FileFault {
  // "not a regular file (a FIFO, socket or device is not opened)"
  NotRegularFile = 1,
  // make_folders stopped where its check said no; nothing more was made.
  Refused,
};
[[nodiscard]] const std::error_category& file_fault_category();
[[nodiscard]] std::error_code make_error_code(FileFault fault);

// An open file, closed when its owner lets go of it. Reads and writes move the file's
// position (writes in append mode go to the end). One thread at a time.
class FileHandle {
 public:
  virtual ~FileHandle() = default;  // closes without reporting; close() to learn the outcome
  // At most into.size() bytes from the position; 0 at the end of the file.
  [[nodiscard]] virtual FileResult<std::size_t> read(std::span<std::uint8_t> into) = 0;
  // Every byte, or the error that stopped it.
  [[nodiscard]] virtual FileResult<void> write(std::span<const std::uint8_t> bytes) = 0;
  // Some file systems report a failed write only here. Reads and writes after it fail
  // with the system's error for a closed handle ("Bad file descriptor").
  [[nodiscard]] virtual FileResult<void> close() = 0;
};

// A whole file mapped read-only: its bytes are the system's page cache, not the program's
// own memory. The file must not change while it is mapped.
class MappedFile {
 public:
  virtual ~MappedFile() = default;
  [[nodiscard]] virtual std::span<const std::uint8_t> bytes() const = 0;
};

// How an open treats the entry.
struct OpenMode {
  enum class Create {
    No,         // the file must exist
    IfMissing,  // made when missing
    New,        // made, and the open fails with the system's "File exists" when it is there
  };
  bool write = false;     // false: read only
  bool append = false;    // writes go to the end of the file
  bool truncate = false;  // an existing file is emptied first
  Create create = Create::No;
  std::uint32_t permissions = 0666;  // of a file it creates (permission bits only)

  [[nodiscard]] static OpenMode reading() { return {}; }
  friend bool operator==(const OpenMode&, const OpenMode&) = default;
};

enum class EntryKind { File, Folder, Link, Other };

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool is_folder = false;  // as its target is, for a link
  bool is_file = false;    // a regular file, as its target is, for a link
  bool is_link = false;    // the entry itself
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- The page's paths: `resolved` is the canonical form the scope tested; no link is
  // followed anywhere on the walk (see above). A path that is not absolute, or holds a
  // NUL, is "No such file or directory".

  // Opens the file as `mode` says. A folder fails with the system's "Is a directory".
  [[nodiscard]] virtual FileResult<std::unique_ptr<FileHandle>> open(std::string_view resolved,
                                                                     const OpenMode& mode) = 0;
  // What the entry itself is: a link is EntryKind::Link, whatever it points at.
  [[nodiscard]] virtual FileResult<EntryKind> entry_kind(std::string_view resolved) = 0;
  // Makes the folder; the one above must exist.
  [[nodiscard]] virtual FileResult<void> make_folder(std::string_view resolved, std::uint32_t permissions) = 0;
  // Makes the folder and every missing one above it, asking `may_make` with the path of
  // each (up to and including it) before making it; existing folders are walked through.
  // `may_make` saying no stops it with FileFault::Refused.
  [[nodiscard]] virtual FileResult<void> make_folders(std::string_view resolved, std::uint32_t permissions,
                                                      const std::function<bool(std::string_view folder)>& may_make) = 0;
  // The folder's entries, without "." and "..", in the system's order.
  [[nodiscard]] virtual FileResult<std::vector<FolderEntry>> list_folder(std::string_view resolved) = 0;

  // --- The program's own files: the folders of the path as the system resolves them, the
  // entry itself never a link.

  // Opens the file as `mode` says, with the same refusals as open().
  [[nodiscard]] virtual FileResult<std::unique_ptr<FileHandle>> open_own(const std::filesystem::path& path,
                                                                         const OpenMode& mode) = 0;
  // Makes the folder owner-only when it is missing (an existing one is left as it is).
  [[nodiscard]] virtual FileResult<void> make_own_folder(const std::filesystem::path& path) = 0;
  // Makes "<parent>/XXXXXX" (six random characters from A-Z a-z 0-9), owner-only, never
  // one that exists (another name is drawn), and answers its path.
  [[nodiscard]] virtual FileResult<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent) = 0;
  // The whole file, mapped read-only (an empty file maps to no bytes).
  [[nodiscard]] virtual FileResult<std::unique_ptr<MappedFile>> map_own(const std::filesystem::path& path) = 0;
};

}  // namespace velumo::platform

template <>
struct std::is_error_code_enum<velumo::platform::FileFault> : std::true_type {};
