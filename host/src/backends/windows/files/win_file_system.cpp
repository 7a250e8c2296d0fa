/*
 * Carries out file operations through Win32 calls that take whole paths. For a path given as text,
 * win::walk_to_entry supplies the system path, and its result stays in scope until the operation
 * on that path is done. make_folders does its own walk, because it creates what is missing on the
 * way. Folders are made through create_folder, which picks their security from POSIX-style
 * permission bits, and listings are built by entries_of, which asks target_kind about links.
 * Failures come back as system error codes.
 */
#include "backends/windows/files/win_file_system.h"

#include <windows.h>

#include <cstdint>

#include "backends/windows/files/win_handle.h"
#include "backends/windows/files/win_owner_only.h"
#include "backends/windows/files/win_text.h"
#include "backends/windows/files/win_walk.h"
#include "core/random.h"
#include "core/result.h"

namespace velumo::platform {
namespace {

using win::Handle;
using win::last_error;
using win::system_error;

// Sharing all three kinds of access keeps these brief attribute queries from making another
// program's open, rename or delete fail.
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows tells a missing last name (FILE_NOT_FOUND) from a missing folder on the way to it
// (PATH_NOT_FOUND); callers treat both as absent.
bool is_missing(const std::error_code& error) {
  return error == system_error(ERROR_FILE_NOT_FOUND) || error == system_error(ERROR_PATH_NOT_FOUND);
}

// The attributes a folder is made with: owner-only for permissions without a bit for group
// or others, the folder above's inherited ACL (none of its own) otherwise.
FileResult<SECURITY_ATTRIBUTES*> folder_security(std::uint32_t permissions) {
  // 0700 goes on to the owner-only attributes; 0755 has bits for group and others and gets null,
  // which CreateDirectoryW takes as default security.
  if (!win::is_owner_only(permissions)) return nullptr;
  return win::owner_only(win::EntryType::Folder);
}

FileResult<void> create_folder(const std::wstring& path, std::uint32_t permissions) {
  VELUMO_TRY(security, folder_security(permissions));
  if (!::CreateDirectoryW(path.c_str(), security)) return std::unexpected(last_error());
  return {};
}

// What a link in a listing points at, as a folder or a regular file; neither when it
// points nowhere.
std::pair<bool, bool> target_kind(const std::wstring& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link to its target, and
  // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all.
  const Handle target(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareEverything, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target) return {false, false};
  auto seen = win::attributes_of(target.get());
  if (!seen) return {false, false};
  const bool folder = (seen->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder's handle can also report FILE_TYPE_DISK, so folders are ruled out before the type
  // decides.
  return {folder, !folder && ::GetFileType(target.get()) == FILE_TYPE_DISK};
}

// The entries of the open folder, in the order the file system gives them.
FileResult<std::vector<FolderEntry>> entries_of(HANDLE folder, const std::wstring& folder_path) {
  std::vector<FolderEntry> entries;
  // Aligned for the records (8 bytes), large enough for a few hundred names a call.
  std::vector<std::uint64_t> buffer(8192);
  for (bool first = true;; first = false) {
    // The restart class begins the scan at the first entry, and the plain class continues where
    // the last call stopped. Restarting on each round would return the same names for ever.
    const auto kind = first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    // The size is given in bytes: 8192 elements of 8 bytes are 65,536.
    if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * 8))) {
      const DWORD error = ::GetLastError();
      // This error is the normal end of the scan, so the entries gathered so far are the full
      // result.
      if (error == ERROR_NO_MORE_FILES) return entries;
      return std::unexpected(system_error(error));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    for (std::size_t offset = 0;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
      // FileNameLength counts bytes and the name has no terminating null: 10 bytes are 5
      // characters.
      const std::wstring_view wide(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (wide != L"." && wide != L"..") {
        // A name that cannot be converted fails the whole listing instead of being left out.
        VELUMO_TRY(name, win::to_utf8(wide));
        // With the reparse-point attribute, EaSize holds the reparse tag.
        const bool link = win::is_link(record->FileAttributes, record->EaSize);
        FolderEntry entry{std::move(name), false, false, link};
        if (link) {
          // A link's own attributes do not describe its target, so the target is opened by its
          // full path. A dangling link stays listed, as neither folder nor file.
          std::tie(entry.is_folder, entry.is_file) = target_kind(folder_path + L"\\" + std::wstring(wide));
        } else {
          entry.is_folder = (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
          entry.is_file = !entry.is_folder && (record->FileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
        }
        entries.push_back(std::move(entry));
      }
      if (record->NextEntryOffset == 0) break;
      // NextEntryOffset counts from the current record, not from the start of the buffer, so it is
      // added up; 0 marks the last record of this batch.
      offset += record->NextEntryOffset;
    }
  }
}

// Six characters of A-Z a-z 0-9, as mkdtemp draws them.
FileResult<std::wstring> random_folder_name() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring name;
  // One draw of 16 bytes normally suffices; another follows if too many were dropped. Byte 62
  // gives index 0, "A", and byte 247 gives index 61, "9".
  while (name.size() < 6) {
    auto bytes = os_random_bytes(16);
    if (!bytes) return std::unexpected(system_error(ERROR_GEN_FAILURE));
    // Bytes of 248 and above are dropped: 248 is 4 × 62, so every letter is as likely.
    for (const std::uint8_t byte : *bytes)
      if (byte < 248 && name.size() < 6) name += static_cast<wchar_t>(kLetters[byte % 62]);
  }
  return name;
}

class WindowsFileSystem final : public FileSystem {
 public:
  FileResult<std::unique_ptr<FileHandle>> open(std::string_view resolved, const OpenMode& mode) override {
    VELUMO_TRY(entry, win::walk_to_entry(resolved));
    VELUMO_TRY(file, win::open_entry(entry.path, mode));
    // append is passed on because the file object itself places each write at the end, through the
    // offsets it gives WriteFile.
    return win::make_handle_file(std::move(file), mode.append);
  }

  FileResult<EntryKind> entry_kind(std::string_view resolved) override {
    VELUMO_TRY(entry, win::walk_to_entry(resolved));
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so that it is reported as Link and not as
    // its target's kind.
    const HANDLE raw = ::CreateFileW(entry.path.c_str(), FILE_READ_ATTRIBUTES, kShareEverything, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    const Handle handle(raw);
    VELUMO_TRY(seen, win::attributes_of(handle.get()));
    // Tested before the folder attribute, since a link to a folder can carry both.
    if (win::is_link(seen.attributes, seen.reparse_tag)) return EntryKind::Link;
    if (seen.attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    return ::GetFileType(handle.get()) == FILE_TYPE_DISK ? EntryKind::File : EntryKind::Other;
  }

  FileResult<void> make_folder(std::string_view resolved, std::uint32_t permissions) override {
    VELUMO_TRY(entry, win::walk_to_entry(resolved));
    return create_folder(entry.path, permissions);
  }

  FileResult<void> make_folders(std::string_view resolved, std::uint32_t permissions,
                                const std::function<bool(std::string_view folder)>& may_make) override {
    VELUMO_TRY(path, win::parse_page_path(resolved));
    VELUMO_TRY(root, win::open_walked_folder(path.root));
    // Each step names the full path again instead of starting from a handle, so the handles of all
    // folders passed are kept until the end, not just the last one.
    std::vector<Handle> held;
    held.push_back(std::move(root));
    std::wstring at = path.root;
    std::string walked = path.root_text;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
      // A root may already end in a backslash, as "C:\" does; adding another would double it.
      if (!at.ends_with(L'\\')) at += L'\\';
      at += path.wide_parts[i];
      walked += '\\';
      walked += path.parts[i];
      auto next = win::open_walked_folder(at);
      // Only a missing folder is made. Other errors, such as denied access, skip this block and
      // are returned below.
      if (!next && is_missing(next.error())) {
        if (!may_make(walked)) return std::unexpected(make_error_code(FileFault::Refused));
        // Made by another thread in the meantime is as good as made here.
        auto made = create_folder(at, permissions);
        if (!made && made.error() != system_error(ERROR_ALREADY_EXISTS)) return made;
        // Opened again even after ERROR_ALREADY_EXISTS, as the name may belong to something that
        // is not a folder.
        next = win::open_walked_folder(at);
      }
      if (!next) return std::unexpected(next.error());
      held.push_back(std::move(*next));
    }
    return {};
  }

  FileResult<std::vector<FolderEntry>> list_folder(std::string_view resolved) override {
    VELUMO_TRY(entry, win::walk_to_entry(resolved));
    VELUMO_TRY(folder, win::open_walked_folder(entry.path));
    return entries_of(folder.get(), entry.path);
  }

  FileResult<std::unique_ptr<FileHandle>> open_own(const std::filesystem::path& path, const OpenMode& mode) override {
    VELUMO_TRY(file, win::open_entry(path.native(), mode));
    return win::make_handle_file(std::move(file), mode.append);
  }

  FileResult<void> make_own_folder(const std::filesystem::path& path) override {
    auto made = create_folder(path.native(), 0700);
    // An existing entry counts as success, so the call can be repeated; only the last component is
    // made.
    if (!made && made.error() != system_error(ERROR_ALREADY_EXISTS)) return made;
    return {};
  }

  FileResult<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent) override {
    // A name that exists is drawn again; so many draws in a row all taken means something
    // else is wrong with the folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
      VELUMO_TRY(name, random_folder_name());
      std::filesystem::path folder = parent / name;
      // Creating the folder is itself the test for a free name. Checking first would leave a gap
      // in which another process could take it.
      auto made = create_folder(folder.native(), 0700);
      if (made) return folder;
      // Errors such as a missing parent would repeat with any name, so they end the loop at once.
      if (made.error() != system_error(ERROR_ALREADY_EXISTS)) return std::unexpected(made.error());
    }
    return std::unexpected(system_error(ERROR_ALREADY_EXISTS));
  }

  FileResult<std::unique_ptr<MappedFile>> map_own(const std::filesystem::path& path) override {
    VELUMO_TRY(file, win::open_entry(path.native(), OpenMode::reading()));
    return win::map_whole_file(std::move(file));
  }
};

}  // namespace

std::shared_ptr<FileSystem> make_windows_file_system() { return std::make_shared<WindowsFileSystem>(); }

}  // namespace velumo::platform
