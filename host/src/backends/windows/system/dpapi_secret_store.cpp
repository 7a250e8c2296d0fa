/*
 * Keeps one token on disk, sealed by DPAPI for the current user. Remembering seals the token,
 * writes it to a file named after the process and moves that over the real one; recalling reads
 * the file back and unseals it; forgetting deletes it along with any leftovers. Sealing and
 * unsealing must use the same entropy, which comes from the identifier. A mutex covers the file
 * work only, as the DPAPI calls need just local data and text that stays fixed after construction.
 */
#include "backends/windows/system/dpapi_secret_store.h"

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "backends/windows/system/child_process.h"
#include "backends/windows/system/wide_text.h"

namespace velumo::platform {
namespace {

constexpr const wchar_t* kTokenFileName = L"session-token.dpapi";
// DPAPI's output is the token plus a header, a salt and a MAC of a few hundred bytes: a
// larger file is not one this store wrote.
constexpr std::size_t kMaxProtectedFile = kMaxRememberedToken + 4096;

// Bytes that DPAPI gives and whose memory it owns (LocalFree); wiped first when they held
// the token in the clear.
class DpapiBlob {
 public:
  explicit DpapiBlob(bool secret) : secret_(secret) {}
  ~DpapiBlob() {
    if (!blob.pbData) return;
    // SecureZeroMemory is used because the compiler may drop an ordinary clearing of memory that
    // is about to be freed. It has to run before LocalFree, while the block is still owned.
    if (secret_) SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
  }
  DpapiBlob(const DpapiBlob&) = delete;
  DpapiBlob& operator=(const DpapiBlob&) = delete;
  DATA_BLOB blob{0, nullptr};

 private:
  bool secret_;
};

// For error texts only: a path that cannot be converted must not hide the error being reported, so
// a general phrase replaces it.
std::string display(const std::filesystem::path& path) {
  auto text = to_utf8(path.wstring());
  return text ? *text : std::string("the token file");
}

class DpapiSecretStore final : public SecretStore {
 public:
  // file_ is built from the member folder_, since the parameter has been moved from by then; this
  // relies on folder_ being declared before file_. Changing the entropy prefix or the identifier
  // makes files sealed earlier impossible to unprotect.
  DpapiSecretStore(std::filesystem::path folder, std::string identifier)
      : folder_(std::move(folder)), file_(folder_ / kTokenFileName), entropy_text_("velumo session token\n" + identifier) {}

  Result<void> remember(const std::string& token) override {
    if (token.size() > kMaxRememberedToken)
      return fail("the token is too large to remember: at most " + std::to_string(kMaxRememberedToken) + " bytes, got " +
                  std::to_string(token.size()));
    // DATA_BLOB has no const form, hence the const_cast; CryptProtectData only reads its input.
    // The size check above also keeps the cast to DWORD exact.
    DATA_BLOB clear{static_cast<DWORD>(token.size()), reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
    DATA_BLOB entropy = entropy_blob();
    DpapiBlob sealed(false);
    if (!CryptProtectData(&clear, L"Velumo session token", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &sealed.blob))
      return fail("failed to protect the token: " + system_error_text(GetLastError()));
    // Taken only after sealing has succeeded, so a failure to protect leaves the stored file
    // untouched and holds up no other thread.
    std::lock_guard lock(mutex_);
    return replace_file(sealed.blob);
  }

  Result<std::optional<std::string>> recall() override {
    std::vector<BYTE> sealed;
    {
      // The lock and the file handle last only for this block; unprotecting then works on the
      // local copy, and a waiting remember can replace the file.
      std::lock_guard lock(mutex_);
      OwnedHandle file(CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) {
        const DWORD error = GetLastError();
        // No file, or no folder yet, is a success that carries no token, so callers can tell it
        // from a failed read.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
        return fail("failed to read " + display(file_) + ": " + system_error_text(error));
      }
      LARGE_INTEGER size{};
      if (!GetFileSizeEx(file.get(), &size))
        return fail("failed to read " + display(file_) + ": " + system_error_text(GetLastError()));
      // Checked before the resize, so a wrong file cannot cause a huge allocation: the limit is
      // 16384 + 4096 = 20480 bytes.
      if (size.QuadPart > static_cast<LONGLONG>(kMaxProtectedFile))
        return fail("the remembered token in " + display(file_) + " is damaged (larger than any token)");
      sealed.resize(static_cast<std::size_t>(size.QuadPart));
      DWORD got = 0;
      // An empty file skips the read and is left for CryptUnprotectData to judge.
      if (!sealed.empty() && (!ReadFile(file.get(), sealed.data(), static_cast<DWORD>(sealed.size()), &got, nullptr) ||
                              got != sealed.size()))
        return fail("failed to read " + display(file_) + ": " + system_error_text(GetLastError()));
    }
    DATA_BLOB input{static_cast<DWORD>(sealed.size()), sealed.data()};
    DATA_BLOB entropy = entropy_blob();
    DpapiBlob clear(true);
    if (!CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &clear.blob))
      return fail("failed to unprotect the token in " + display(file_) + ": " + system_error_text(GetLastError()));
    // Built with an explicit length, because the unsealed bytes have no terminating NUL. The
    // blob's destructor then wipes DPAPI's buffer.
    return std::optional<std::string>(std::string(reinterpret_cast<const char*>(clear.blob.pbData), clear.blob.cbData));
  }

  Result<void> forget() override {
    std::lock_guard lock(mutex_);
    // Runs first, so leftovers go even when the main file is already missing or cannot be deleted.
    remove_unfinished();
    if (DeleteFileW(file_.c_str())) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return fail("failed to remove " + display(file_) + ": " + system_error_text(error));
  }

 private:
  // The blob points into entropy_text_ and owns nothing, so that string must not change while a
  // DPAPI call uses it.
  DATA_BLOB entropy_blob() {
    return DATA_BLOB{static_cast<DWORD>(entropy_text_.size()), reinterpret_cast<BYTE*>(entropy_text_.data())};
  }

  // Writes the protected bytes to a fresh file beside the old one and puts it in its place.
  Result<void> replace_file(const DATA_BLOB& sealed) {
    // The data folder and any missing parent (the web view may not have made it yet).
    const int made = SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    // This function returns its error code directly instead of through GetLastError; a folder that
    // is already there counts as success.
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
      return fail("failed to write " + display(file_) + ": " + system_error_text(static_cast<DWORD>(made)));
    // The process id keeps two running instances from writing the same fresh file, and the shared
    // folder keeps the later move on one volume. Process 4312 writes session-token.dpapi.4312.new.
    const std::filesystem::path fresh =
        folder_ / (std::wstring(kTokenFileName) + L"." + std::to_wstring(GetCurrentProcessId()) + L".new");
    OwnedHandle file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fail("failed to write " + display(file_) + ": " + system_error_text(GetLastError()));
    DWORD written = 0;
    // Flushed before the move, so that the new name does not come to stand for data that has not
    // reached the disk.
    const bool whole = WriteFile(file.get(), sealed.pbData, sealed.cbData, &written, nullptr) &&
                       written == sealed.cbData && FlushFileBuffers(file.get());
    // Saved now because closing the handle may overwrite the thread's last error; it is used only
    // when the write failed.
    const DWORD write_error = GetLastError();
    // The file was opened without sharing, so it must be closed before it can be moved or deleted.
    file.reset();
    if (!whole || !MoveFileExW(fresh.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = whole ? GetLastError() : write_error;
      DeleteFileW(fresh.c_str());
      return fail("failed to write " + display(file_) + ": " + system_error_text(error));
    }
    // This process's own fresh file has just been renamed, so the pattern now matches only those
    // left by others.
    remove_unfinished();
    return {};
  }

  // Fresh files an earlier run wrote but never put in place (it ended in between): they
  // hold only protected bytes, but an old token has no business staying on disk.
  void remove_unfinished() {
    WIN32_FIND_DATAW found;
    // The pattern needs a further part and .new after the token file's name, so the token file
    // itself never matches.
    const std::wstring pattern = (folder_ / (std::wstring(kTokenFileName) + L".*.new")).wstring();
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      // Failures are ignored: a leftover that stays is tried again at the next remember or forget.
      DeleteFileW((folder_ / found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  std::mutex mutex_;
  const std::filesystem::path folder_;
  const std::filesystem::path file_;
  std::string entropy_text_;
};

}  // namespace

std::unique_ptr<SecretStore> make_dpapi_secret_store(std::filesystem::path data_folder, std::string identifier) {
  return std::make_unique<DpapiSecretStore>(std::move(data_folder), std::move(identifier));
}

}  // namespace velumo::platform
