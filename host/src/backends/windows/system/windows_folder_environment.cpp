/*
 * Takes a snapshot of what the process can learn about its folders: environment variables, known
 * folders, the temporary folder and its own path, all as UTF-8. A value that cannot be read or
 * converted is left out or stays empty, so building the snapshot reports no error. File reads and
 * folder checks are handed over as functions that look at the disk when called. The data folder is
 * later worked out from the snapshot alone.
 */
#include "backends/windows/system/windows_folder_environment.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>
#include <vector>

#include "backends/windows/system/wide_text.h"

namespace velumo::platform {
namespace {

// Ties the key used in the snapshot to the system's id. windows_data_folder looks up
// "LocalAppData" by this text, so renaming that row would leave it without a result.
struct KnownFolderRow {
  const char* name;
  const KNOWNFOLDERID* id;
};

// Every known folder the folder table may name; the rest of the system's are not needed.
const KnownFolderRow kKnownFolderRows[] = {
    {"Profile", &FOLDERID_Profile},
    {"Desktop", &FOLDERID_Desktop},
    {"Documents", &FOLDERID_Documents},
    {"Downloads", &FOLDERID_Downloads},
    {"Pictures", &FOLDERID_Pictures},
    {"Music", &FOLDERID_Music},
    {"Videos", &FOLDERID_Videos},
    {"Templates", &FOLDERID_Templates},
    {"Public", &FOLDERID_Public},
    {"RoamingAppData", &FOLDERID_RoamingAppData},
    {"LocalAppData", &FOLDERID_LocalAppData},
};

std::optional<std::string> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  // KF_FLAG_DONT_VERIFY: the path the system names, present or not (the folder table
  // decides which folders must exist); nothing is created.
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(hr) && path && *path) {
    if (auto text = to_utf8(path)) folder = std::move(*text);
  }
  // Needed after a failed call as well; freeing a null pointer does nothing.
  CoTaskMemFree(path);
  return folder;
}

// A path without its trailing separator, unless it is a drive's root ("C:\").
std::wstring without_trailing_separator(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::optional<std::string> temporary_folder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small, the result is the size needed with its NUL; when it fits, the
  // length without it. Only the first case calls for a second try.
  if (length > buffer.size()) {
    buffer.resize(length);
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  // Zero is a failure; a length that still does not fit means the path grew between the two calls.
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  auto text = to_utf8(without_trailing_separator(std::wstring(buffer.data(), length)));
  if (!text) return std::nullopt;
  return *text;
}

std::string module_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length proves the path is
    // whole. The buffer doubles from 260 up to 33280, the last size tried.
    if (length < buffer.size()) {
      auto text = to_utf8(std::wstring_view(buffer.data(), length));
      return text ? *text : std::string();
    }
    if (buffer.size() >= 32768) return {};  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

void read_variables(FolderEnvironment& e) {
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return;
  // The block is a row of NUL-terminated strings closed by an empty one; each step jumps over one
  // string and its NUL.
  for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // The first equals sign after the start splits the entry, so a value may hold more of them:
    // A=b=c gives the name A and the value b=c.
    const auto equals = text.find(L'=', 1);
    if (text.starts_with(L'=') || equals == std::wstring_view::npos) continue;
    auto name = to_utf8(text.substr(0, equals));
    auto value = to_utf8(text.substr(equals + 1));
    if (name && value) e.variables.emplace(std::move(*name), std::move(*value));
  }
  FreeEnvironmentStringsW(block);
}

bool folder_exists(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide || wide->empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty file gives an empty string, while nullopt means it could not be opened or read to its
// end; text gathered before a failed read is dropped.
std::optional<std::string> read_whole_file(const std::string& path) {
  auto wide = to_wide(path);
  if (!wide || wide->empty()) return std::nullopt;
  // Sharing for writing lets a file be read while another program holds it open to write.
  HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text;
  char buffer[16384];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return text;
}

bool is_plain_folder_name(std::string_view name) {
  // A name ending in a dot or a blank is not kept as written (Windows drops them).
  if (name.empty() || name.ends_with('.') || name.ends_with(' ')) return false;
  for (char c : name) {
    // The cast matters where char is signed: the bytes of "é" would be negative, count as below
    // 0x20 and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

FolderEnvironment windows_folder_environment(std::string identifier) {
  FolderEnvironment e;
  read_variables(e);
  for (const auto& row : kKnownFolderRows) {
    if (auto folder = known_folder(*row.id)) e.known_folders.emplace(row.name, std::move(*folder));
  }
  if (auto temp = temporary_folder()) e.known_folders.emplace("Temp", std::move(*temp));
  // These two run at each call, so unlike the rest of the snapshot their answers follow the disk.
  e.read_file = read_whole_file;
  e.is_directory = folder_exists;
  e.executable = module_path();
  e.identifier = std::move(identifier);
  return e;
}

std::optional<std::filesystem::path> windows_data_folder(const FolderEnvironment& environment) {
  const auto local = environment.known_folders.find("LocalAppData");
  // The identifier must be one plain name because the path's / operator drops the base when the
  // right side is absolute, such as D:\x. The name ".." is refused through its final dot.
  if (local == environment.known_folders.end() || !is_plain_folder_name(environment.identifier)) return std::nullopt;
  auto base = to_wide(local->second);
  auto name = to_wide(environment.identifier);
  if (!base || !name || base->empty()) return std::nullopt;
  return std::filesystem::path(*base) / *name;
}

}  // namespace velumo::platform
