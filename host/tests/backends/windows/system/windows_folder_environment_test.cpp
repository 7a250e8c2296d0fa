/*
 * Compares a snapshot of the system's folders, variables and program path with what the tests read
 * or make themselves. Each test takes its own snapshot, and a variable that should appear in it is
 * set beforehand. The data folder is then worked out from the snapshot's fields, so the last test
 * can edit those fields to reach the refusals.
 */
#include "backends/windows/system/windows_folder_environment.h"

#include <gtest/gtest.h>

#include "backends/windows/system/wide_text.h"
#include "core/ascii.h"
#include "backends/windows/system/windows_test_support.h"

namespace velumo::platform {
namespace {

// An unset variable gives length 0 and so an empty string, which the Temp check uses to go from
// TMP on to TEMP.
std::string folder_variable_utf8(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return *to_utf8(std::wstring_view(buffer, length));
}

// The size test comes first so the three indexed reads stay in range: "C:\" is the shortest path
// accepted, and "\\server\share" is refused.
bool is_absolute_windows_path(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

// Every known folder the table may name is in the snapshot, absolute and without a
// trailing separator; the ones Windows also puts into variables name the same folder
// (two sources: the known-folder registry and the logon's environment).
TEST(WindowsFolderEnvironment, NamesTheKnownFoldersAsTheSystemDoes) {
  const auto e = windows_folder_environment("cz.qov.velumo");
  for (const char* name : {"Profile", "Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos", "Templates",
                           "Public", "RoamingAppData", "LocalAppData", "Temp"}) {
    const auto folder = e.known_folders.find(name);
    ASSERT_NE(folder, e.known_folders.end()) << name;
    EXPECT_TRUE(is_absolute_windows_path(folder->second)) << name << ": " << folder->second;
    EXPECT_FALSE(folder->second.ends_with('\\')) << name << ": " << folder->second;
  }
  EXPECT_TRUE(equals_ignoring_ascii_case(e.known_folders.at("LocalAppData"), folder_variable_utf8(L"LOCALAPPDATA")));
  EXPECT_TRUE(equals_ignoring_ascii_case(e.known_folders.at("RoamingAppData"), folder_variable_utf8(L"APPDATA")));
  EXPECT_TRUE(equals_ignoring_ascii_case(e.known_folders.at("Profile"), folder_variable_utf8(L"USERPROFILE")));
  // TMP goes before TEMP, the order GetTempPathW follows. Trailing separators are dropped because
  // the snapshot's folders carry none.
  std::string temp = folder_variable_utf8(L"TMP").empty() ? folder_variable_utf8(L"TEMP") : folder_variable_utf8(L"TMP");
  while (temp.ends_with('\\')) temp.pop_back();
  EXPECT_TRUE(equals_ignoring_ascii_case(e.known_folders.at("Temp"), temp)) << e.known_folders.at("Temp") << " vs " << temp;

  EXPECT_EQ(e.identifier, "cz.qov.velumo");
  EXPECT_EQ(std::filesystem::path(*to_wide(e.executable)).parent_path(), wintest::test_program_folder());
  EXPECT_TRUE(e.executable.ends_with(".exe"));
}

TEST(WindowsFolderEnvironment, VariablesAndFilesAreUtf8) {
  wintest::ScopedVariable czech(L"VELUMO_TEST_SLOŽKA", L"C:\\Uživatelé\\Jiří");
  wintest::ScratchFolder scratch(L"folders");
  const auto czech_folder = scratch.path() / L"Obrázky čeština";
  ASSERT_TRUE(CreateDirectoryW(czech_folder.c_str(), nullptr));
  const auto czech_file = czech_folder / L"soubor.txt";
  // The length is given because of the NUL inside: 5 + 1 + 7 = 13 bytes. Without it the string
  // would end after "obsah".
  ASSERT_TRUE(wintest::write_bytes(czech_file, std::string("obsah\0s nulou", 13)));

  const auto e = windows_folder_environment("cz.qov.velumo");
  EXPECT_EQ(e.variables.at("VELUMO_TEST_SLOŽKA"), "C:\\Uživatelé\\Jiří");
  // Windows keeps each drive's working folder in hidden variables with names such as "=C:"; they
  // must not show up here.
  for (const auto& [name, value] : e.variables) EXPECT_FALSE(name.empty() || name.starts_with('=')) << name;

  const std::string folder_text = *to_utf8(czech_folder.wstring());
  const std::string file_text = *to_utf8(czech_file.wstring());
  EXPECT_TRUE(e.is_directory(folder_text));
  EXPECT_TRUE(e.is_directory(e.known_folders.at("Temp")));
  EXPECT_FALSE(e.is_directory(file_text));
  EXPECT_FALSE(e.is_directory(folder_text + "\\chybí"));
  // The byte 0xff never occurs in UTF-8, so this is no path at all; the answer is a plain false.
  EXPECT_FALSE(e.is_directory("\xff"));
  EXPECT_EQ(e.read_file(file_text), std::string("obsah\0s nulou", 13));
  EXPECT_EQ(e.read_file(folder_text + "\\chybí.txt"), std::nullopt);
}

TEST(WindowsFolderEnvironment, TheDataFolderIsTheIdentifierUnderLocalAppData) {
  auto e = windows_folder_environment("cz.qov.velumo");
  const auto local = *to_wide(e.known_folders.at("LocalAppData"));
  EXPECT_EQ(windows_data_folder(e), std::filesystem::path(local) / L"cz.qov.velumo");
  // Names that would leave the folder or stay in it, hold a separator, colon, wildcard or control
  // character, or end in a dot or blank, which Windows strips.
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "c:", "x.", "x ", "a*b", "a\x01"}) {
    e.identifier = bad;
    EXPECT_EQ(windows_data_folder(e), std::nullopt) << bad;
  }
  // The good identifier goes back first, so the missing folder is the only reason left for a
  // refusal.
  e.identifier = "cz.qov.velumo";
  e.known_folders.erase("LocalAppData");
  EXPECT_EQ(windows_data_folder(e), std::nullopt);
}

}  // namespace
}  // namespace velumo::platform
