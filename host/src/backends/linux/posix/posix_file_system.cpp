/*
 * Carries out file operations through POSIX calls that work relative to an open folder. For a path
 * given as text, posix::open_parent yields the opened folder above and the last name, and the call
 * then acts on that pair, so the folders above are not looked up a second time. make_folders walks
 * by itself, because it has to create what open_parent would report as missing. Methods taking a
 * std::filesystem::path hand it to the system whole. Failures come back as errno codes.
 */
#include "backends/linux/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "backends/linux/posix/posix_walk.h"
#include "core/result.h"

namespace velumo::platform {
namespace {

using posix::Fd;
using posix::system_error;

int open_flags_of(const OpenMode& mode) {
  int flags = mode.write ? O_WRONLY : O_RDONLY;
  if (mode.append) flags |= O_APPEND;
  if (mode.truncate) flags |= O_TRUNC;
  if (mode.create == OpenMode::Create::IfMissing) flags |= O_CREAT;
  // O_EXCL makes the open fail with EEXIST when the name is taken, even by a dangling link; with
  // IfMissing an existing file is opened instead.
  if (mode.create == OpenMode::Create::New) flags |= O_CREAT | O_EXCL;
  return flags;
}

// Drops set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755. The process umask still
// applies on top.
mode_t permission_bits_of(std::uint32_t permissions) { return static_cast<mode_t>(permissions & 0777); }

EntryKind kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

class PosixFileSystem final : public FileSystem {
 public:
  FileResult<std::unique_ptr<FileHandle>> open(std::string_view resolved, const OpenMode& mode) override {
    VELUMO_TRY(parent, posix::open_parent(resolved));
    VELUMO_TRY(fd, posix::open_entry(parent.folder.get(), parent.name.c_str(), open_flags_of(mode),
                                     permission_bits_of(mode.permissions)));
    return posix::make_descriptor_file(std::move(fd));
  }

  FileResult<EntryKind> entry_kind(std::string_view resolved) override {
    VELUMO_TRY(parent, posix::open_parent(resolved));
    struct stat st {};
    // Without AT_SYMLINK_NOFOLLOW the target would be described and kind_of could not answer Link.
    if (::fstatat(parent.folder.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(system_error(errno));
    return kind_of(st.st_mode);
  }

  FileResult<void> make_folder(std::string_view resolved, std::uint32_t permissions) override {
    VELUMO_TRY(parent, posix::open_parent(resolved));
    if (::mkdirat(parent.folder.get(), parent.name.c_str(), permission_bits_of(permissions)) != 0)
      return std::unexpected(system_error(errno));
    return {};
  }

  // With only "/a" present, "/a/b/c" asks may_make for "/a/b", makes and opens it, then does the
  // same for "/a/b/c". Existing folders are not asked about, and folders made before a refusal or
  // failure stay.
  FileResult<void> make_folders(std::string_view resolved, std::uint32_t permissions,
                                const std::function<bool(std::string_view folder)>& may_make) override {
    if (!resolved.starts_with('/') || resolved.find('\0') != std::string_view::npos)
      return std::unexpected(system_error(ENOENT));
    VELUMO_TRY(folder, posix::open_root());
    std::string walked;
    for (const auto part : posix::path_components(resolved)) {
      walked += "/";
      walked += part;
      auto next = posix::open_folder_in(folder.get(), part);
      if (!next && next.error() == system_error(ENOENT)) {
        if (!may_make(walked)) return std::unexpected(make_error_code(FileFault::Refused));
        // Made by another thread in the meantime is as good as made here.
        if (::mkdirat(folder.get(), std::string(part).c_str(), permission_bits_of(permissions)) != 0 && errno != EEXIST)
          return std::unexpected(system_error(errno));
        // Opened again without following links, so whatever now has the name must prove to be a
        // real folder, also when mkdirat said EEXIST.
        next = posix::open_folder_in(folder.get(), part);
      }
      if (!next) return std::unexpected(next.error());
      folder = std::move(*next);
    }
    return {};
  }

  FileResult<std::vector<FolderEntry>> list_folder(std::string_view resolved) override {
    VELUMO_TRY(parent, posix::open_parent(resolved));
    // A second, readable open is needed: the walk's O_PATH descriptors cannot be listed.
    VELUMO_TRY(fd, posix::open_entry(parent.folder.get(), parent.name.c_str(), O_RDONLY | O_DIRECTORY, 0));
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) return std::unexpected(system_error(errno));
    // Released after the null check, since a failed fdopendir leaves the descriptor with fd, which
    // must still close it.
    fd.release();  // now owned by the listing
    std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, &::closedir);
    std::vector<FolderEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on failure, and errno alone tells them apart. The
      // fstatat calls below may set it, so it is cleared on each round.
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (!entry) {
        if (errno != 0) return std::unexpected(system_error(errno));
        break;
      }
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      // Folder and file as the entry's target is; link as the entry itself.
      struct stat target {}, itself {};
      const bool resolves = ::fstatat(::dirfd(listing), entry->d_name, &target, 0) == 0;
      const bool seen = ::fstatat(::dirfd(listing), entry->d_name, &itself, AT_SYMLINK_NOFOLLOW) == 0;
      // A dangling link is listed with both kinds false and the link flag true.
      entries.push_back(FolderEntry{std::string(name), resolves && S_ISDIR(target.st_mode),
                                    resolves && S_ISREG(target.st_mode), seen && S_ISLNK(itself.st_mode)});
    }
    return entries;
  }

  FileResult<std::unique_ptr<FileHandle>> open_own(const std::filesystem::path& path, const OpenMode& mode) override {
    VELUMO_TRY(fd, posix::open_entry(AT_FDCWD, path.c_str(), open_flags_of(mode), permission_bits_of(mode.permissions)));
    return posix::make_descriptor_file(std::move(fd));
  }

  FileResult<void> make_own_folder(const std::filesystem::path& path) override {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(errno));
    return {};
  }

  FileResult<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent) override {
    // mkdtemp overwrites the six X in place, so it needs a writable buffer; afterwards name holds
    // the path of the folder made.
    std::string name = (parent / "XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return std::unexpected(system_error(errno));
    return std::filesystem::path(std::move(name));
  }

  FileResult<std::unique_ptr<MappedFile>> map_own(const std::filesystem::path& path) override {
    VELUMO_TRY(fd, posix::open_entry(AT_FDCWD, path.c_str(), O_RDONLY, 0));
    return posix::map_whole_file(std::move(fd));
  }
};

}  // namespace

std::shared_ptr<FileSystem> make_posix_file_system() { return std::make_shared<PosixFileSystem>(); }

}  // namespace velumo::platform
