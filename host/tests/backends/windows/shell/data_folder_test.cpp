// The web view's data folder under the local application data folder, made with its parents.
#include "backends/windows/shell/data_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

namespace velumo::platform::win_shell {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// The INVALID_FILE_ATTRIBUTES test has to come first: that value has all bits set, so a missing
// path would otherwise pass the directory test too.
bool is_existing_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A fresh folder under the temporary folder, removed with what the test made in it.
class ScratchFolder {
 public:
  // The process id keeps test programs running at the same time out of each other's folder.
  // GetTempPathW's answer ends in a backslash, so the name is appended directly.
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"velumo-shell-test-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    // SHFileOperation wants a list ending in two zeros.
    std::wstring from = path_ + L'\0';
    // The shell's delete takes the whole tree, where RemoveDirectoryW would refuse a folder that
    // still holds something. `from` carries one zero of its own and c_str() adds the second.
    SHFILEOPSTRUCTW remove{};
    remove.wFunc = FO_DELETE;
    remove.pFrom = from.c_str();
    // No confirmation or error box may open, since it would wait for an answer in an unattended
    // run.
    remove.fFlags = FOF_NO_UI;
    SHFileOperationW(&remove);
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(CreateFolderWithParents, MakesEveryMissingFolderAndTakesAnExistingOne) {
  ScratchFolder scratch;
  const std::wstring deep = scratch.path() + L"\\a\\b\\c";
  // The answer is a Win32 error code, 0 for success; here a, b and c are all missing.
  EXPECT_EQ(create_folder_with_parents(deep), 0ul);
  EXPECT_TRUE(is_existing_folder(deep));
  EXPECT_EQ(create_folder_with_parents(deep), 0ul);  // again: nothing to do

  // A file where a folder should be.
  const std::wstring file = scratch.path() + L"\\file";
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  // Windows gives this same code for a folder that exists, which counts as success above, so the
  // function has to tell a file from a folder itself.
  EXPECT_EQ(create_folder_with_parents(file), static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
  // Only failure is asked for below a file; which code it is stays open.
  EXPECT_NE(create_folder_with_parents(file + L"\\below"), 0ul);
}

TEST(MakeDataFolder, IsTheIdentifierUnderLocalAppData) {
  PWSTR known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
  const std::wstring local(known);
  // The caller owns the string from SHGetKnownFolderPath, so it is freed once `local` holds its
  // copy.
  CoTaskMemFree(known);
  const std::string identifier = "cz.qov.velumo.shell-test-" + std::to_string(GetCurrentProcessId());
  // Widening byte by byte is right only because the identifier is plain ASCII.
  const std::wstring expected = local + L"\\" + std::wstring(identifier.begin(), identifier.end());
  // Clears an empty folder left by an earlier run with the same process id, so that the first call
  // really creates it. Failure just means there was none.
  RemoveDirectoryW(expected.c_str());

  auto made = make_data_folder(identifier);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, expected);
  EXPECT_TRUE(is_existing_folder(expected));
  EXPECT_TRUE(make_data_folder(identifier));  // it exists now
  // RemoveDirectoryW takes only empty folders, so this also shows that nothing was put inside.
  EXPECT_TRUE(RemoveDirectoryW(expected.c_str()));
}

TEST(MakeDataFolder, RefusesAnIdentifierThatIsNoFolderName) {
  // Joined to the local folder, "" and "." would name that folder itself, ".." its parent, and
  // "a\..\..\b" a sibling of it. The others hold a separator, a colon or a wildcard, which a
  // single folder name cannot.
  for (const char* identifier : {"", ".", "..", "a\\..\\..\\b", "a/b", "c:", "a*"}) {
    auto made = make_data_folder(identifier);
    ASSERT_FALSE(made) << identifier;
    EXPECT_THAT(made.error().message, HasSubstr("cannot create the data folder "));
    EXPECT_THAT(made.error().message, EndsWith(": the identifier is not a folder name"));
  }
}

}  // namespace
}  // namespace velumo::platform::win_shell
