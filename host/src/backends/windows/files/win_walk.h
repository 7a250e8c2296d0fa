#pragma once
// Reaching an entry without following links (ports/file_system.h). A page's path ("C:\…",
// or "\\server\share\…"; "/" or "\" between components) is walked from its root one
// component at a time: each folder is opened with FILE_FLAG_OPEN_REPARSE_POINT |
// FILE_FLAG_BACKUP_SEMANTICS, refused when it is a symbolic link or a junction (a
// name-surrogate reparse point: ERROR_STOPPED_ON_SYMLINK) or not a folder
// (ERROR_DIRECTORY), and held open without FILE_SHARE_DELETE (and with FILE_LIST_DIRECTORY,
// without which an open takes no part in sharing), so that no folder on the way can be
// renamed or replaced until the entry is open. Every path given to the system is a "\\?\"
// path: no Win32 rewriting of it (trailing dots and spaces, device names such as NUL or
// COM1, the MAX_PATH limit). Any thread.
//
// Errors: ERROR_FILE_NOT_FOUND for a path that is not absolute or holds a NUL;
// ERROR_NO_UNICODE_TRANSLATION for one that is not UTF-8; ERROR_BAD_PATHNAME for "." or
// ".." components, which a canonical path has none of; ERROR_INVALID_NAME for a ':' inside
// a component (an alternate data stream).
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "backends/windows/files/win_handle.h"

namespace velumo::platform::win {

// A page's path taken apart: the root's "\\?\" form ("\\?\C:\", "\\?\UNC\server\share\")
// and the components, as UTF-8 (the page's text) and UTF-16 (the system's).
struct PagePath {
  std::string root_text;  // the root as the path spelt it, without a separator after it: "C:", "\\server\share"
  std::wstring root;
  std::vector<std::string_view> parts;  // into the path the caller keeps
  std::vector<std::wstring> wide_parts;
};
[[nodiscard]] FileResult<PagePath> parse_page_path(std::string_view resolved);

// A folder of a walk: opened as described above. `path` is a "\\?\" path.
[[nodiscard]] FileResult<Handle> open_walked_folder(const std::wstring& path);

// Whether the attributes and reparse tag are those of a link (symbolic link, junction, or
// any other name surrogate): a link is never followed, other reparse points (cloud
// placeholders, deduplicated files) are files and folders as any.
[[nodiscard]] bool is_link(DWORD attributes, DWORD reparse_tag);

// The entry a page's path names, with every folder above it held. `path` is the entry's
// "\\?\" path; the root itself for a path that is its root ("C:\"), with no folder held.
struct WalkedEntry {
  std::vector<Handle> held;
  std::wstring path;
};
[[nodiscard]] FileResult<WalkedEntry> walk_to_entry(std::string_view resolved);

// Opens the entry at `path` (a "\\?\" path of a walk, or one of the program's own paths as
// the system resolves it) as `mode` says, never through a link at its end, and never
// waiting: a folder is std::errc::is_a_directory (Windows has no error of its own for it:
// CreateFileW answers ERROR_ACCESS_DENIED), a link ERROR_STOPPED_ON_SYMLINK, anything
// GetFileType does not call a disk file FileFault::NotRegularFile. A file it creates gets
// the owner-only ACL when `mode.permissions` has no bit for group or others, its folder's
// inherited one otherwise; a truncation happens only once the entry passed these checks.
[[nodiscard]] FileResult<Handle> open_entry(const std::wstring& path, const OpenMode& mode);

// The entry's attributes and reparse tag, from a handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT.
struct EntryAttributes {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
};
[[nodiscard]] FileResult<EntryAttributes> attributes_of(HANDLE handle);

}  // namespace velumo::platform::win
