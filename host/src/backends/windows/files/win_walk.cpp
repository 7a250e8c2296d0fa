#include "backends/windows/files/win_walk.h"

#include "backends/windows/files/win_owner_only.h"
#include "backends/windows/files/win_text.h"
#include "core/result.h"

namespace velumo::platform::win {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t next_separator(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_separator(text[from])) ++from;
  return from;
}

// Everything another process may do to an entry while the program has it open: read it,
// write it, delete or rename it (as POSIX allows).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNoFollow = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// ERROR_STOPPED_ON_SYMLINK ("The create operation stopped after reaching a symbolic
// link."), which mingw-w64's winerror.h does not define.
constexpr DWORD kStoppedOnLink = 681;

}  // namespace

FileResult<PagePath> parse_page_path(std::string_view resolved) {
  const auto not_found = std::unexpected(system_error(ERROR_FILE_NOT_FOUND));
  if (resolved.find('\0') != std::string_view::npos) return not_found;
  PagePath path;
  std::size_t rest = 0;
  if (resolved.size() >= 3 && is_drive_letter(resolved[0]) && resolved[1] == ':' && is_separator(resolved[2])) {
    path.root_text = std::string(resolved.substr(0, 2));
    path.root = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(resolved[0]) + L":\\";
    rest = 3;
  } else if (resolved.size() >= 2 && is_separator(resolved[0]) && is_separator(resolved[1])) {
    const std::size_t server_end = next_separator(resolved, 2);
    const std::size_t share_end = next_separator(resolved, server_end + 1);
    const std::string_view server = resolved.substr(2, server_end - 2);
    if (server_end >= resolved.size() || share_end == server_end + 1) return not_found;
    const std::string_view share = resolved.substr(server_end + 1, share_end - server_end - 1);
    // "\\?\…" and "\\.\…" are the system's own namespaces, not a share.
    if (server.empty() || server == "?" || server == ".") return not_found;
    VELUMO_TRY(wide_server, to_wide(server));
    VELUMO_TRY(wide_share, to_wide(share));
    path.root_text = "\\\\" + std::string(server) + "\\" + std::string(share);
    path.root = L"\\\\?\\UNC\\" + wide_server + L"\\" + wide_share + L"\\";
    rest = share_end;
  } else {
    return not_found;
  }
  for (std::size_t at = rest; at < resolved.size();) {
    const std::size_t end = next_separator(resolved, at);
    const std::string_view part = resolved.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return std::unexpected(system_error(ERROR_BAD_PATHNAME));
    if (part.find(':') != std::string_view::npos) return std::unexpected(system_error(ERROR_INVALID_NAME));
    VELUMO_TRY(wide, to_wide(part));
    path.parts.push_back(part);
    path.wide_parts.push_back(std::move(wide));
  }
  return path;
}

bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

FileResult<EntryAttributes> attributes_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
    return std::unexpected(last_error());
  return EntryAttributes{info.FileAttributes, info.ReparseTag};
}

FileResult<Handle> open_walked_folder(const std::wstring& path) {
  const HANDLE raw = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, kNoFollow, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  Handle folder(raw);
  VELUMO_TRY(seen, attributes_of(folder.get()));
  if (is_link(seen.attributes, seen.reparse_tag)) return std::unexpected(system_error(kStoppedOnLink));
  if ((seen.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::unexpected(system_error(ERROR_DIRECTORY));
  return folder;
}

FileResult<WalkedEntry> walk_to_entry(std::string_view resolved) {
  VELUMO_TRY(path, parse_page_path(resolved));
  WalkedEntry entry;
  entry.path = path.root;
  for (std::size_t i = 0; i < path.wide_parts.size(); ++i) {
    VELUMO_TRY(folder, open_walked_folder(entry.path));
    entry.held.push_back(std::move(folder));
    if (!entry.path.ends_with(L'\\')) entry.path += L'\\';
    entry.path += path.wide_parts[i];
  }
  return entry;
}

FileResult<Handle> open_entry(const std::wstring& path, const OpenMode& mode) {
  // Reading the attributes below needs FILE_READ_ATTRIBUTES, which writing does not include.
  const DWORD access = (mode.write ? FILE_GENERIC_WRITE : FILE_GENERIC_READ) | FILE_READ_ATTRIBUTES;
  const DWORD disposition = mode.create == OpenMode::Create::No          ? OPEN_EXISTING
                            : mode.create == OpenMode::Create::IfMissing ? OPEN_ALWAYS
                                                                         : CREATE_NEW;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (mode.create != OpenMode::Create::No && is_owner_only(mode.permissions)) {
    VELUMO_TRY(owner, owner_only(EntryType::File));
    security = owner;
  }
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is told apart from a file the
  // user may not open (both ERROR_ACCESS_DENIED without it).
  const HANDLE raw = ::CreateFileW(path.c_str(), access, kShareAll, security, disposition, kNoFollow, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  Handle file(raw);
  VELUMO_TRY(seen, attributes_of(file.get()));
  if (is_link(seen.attributes, seen.reparse_tag)) return std::unexpected(system_error(kStoppedOnLink));
  if (seen.attributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(make_error_code(FileFault::NotRegularFile));
  if (seen.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A file whose data a file-system filter provides (a cloud placeholder, a deduplicated
    // file): opened again from this handle without FILE_FLAG_OPEN_REPARSE_POINT, so that
    // the filter gives its data. The path is not resolved again.
    const HANDLE again = ::ReOpenFile(file.get(), access, kShareAll, 0);
    if (again == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    file = Handle(again);
  }
  if (mode.write && mode.truncate && !::SetEndOfFile(file.get())) return std::unexpected(last_error());
  return file;
}

}  // namespace velumo::platform::win
