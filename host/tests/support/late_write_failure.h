#pragma once
// The backend's real file system (support/system_files.h), except that a file opened for
// writing fails when it is closed, after its bytes were written: what NFS and other network
// file systems do when a write fails late (a full disk or a quota on the server). For the
// tests of what the callers report then; everything else goes to the real one.
#include <memory>
#include <system_error>

#include "support/system_files.h"

namespace velumo::test {

class LateWriteFailure : public platform::FileSystem {
 public:
  explicit LateWriteFailure(std::error_code error = std::make_error_code(std::errc::io_error)) : error_(error) {}

  platform::FileResult<std::unique_ptr<platform::FileHandle>> open(std::string_view resolved,
                                                                   const platform::OpenMode& mode) override {
    return failing_late(real_->open(resolved, mode), mode);
  }
  platform::FileResult<platform::EntryKind> entry_kind(std::string_view resolved) override {
    return real_->entry_kind(resolved);
  }
  platform::FileResult<void> make_folder(std::string_view resolved, std::uint32_t permissions) override {
    return real_->make_folder(resolved, permissions);
  }
  platform::FileResult<void> make_folders(std::string_view resolved, std::uint32_t permissions,
                                          const std::function<bool(std::string_view)>& may_make) override {
    return real_->make_folders(resolved, permissions, may_make);
  }
  platform::FileResult<std::vector<platform::FolderEntry>> list_folder(std::string_view resolved) override {
    return real_->list_folder(resolved);
  }
  platform::FileResult<std::unique_ptr<platform::FileHandle>> open_own(const std::filesystem::path& path,
                                                                       const platform::OpenMode& mode) override {
    return failing_late(real_->open_own(path, mode), mode);
  }
  platform::FileResult<void> make_own_folder(const std::filesystem::path& path) override {
    return real_->make_own_folder(path);
  }
  platform::FileResult<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent) override {
    return real_->make_unique_folder(parent);
  }
  platform::FileResult<std::unique_ptr<platform::MappedFile>> map_own(const std::filesystem::path& path) override {
    return real_->map_own(path);
  }

 private:
  class Handle : public platform::FileHandle {
   public:
    Handle(std::unique_ptr<platform::FileHandle> real, std::error_code error) : real_(std::move(real)), error_(error) {}
    platform::FileResult<std::size_t> read(std::span<std::uint8_t> into) override { return real_->read(into); }
    platform::FileResult<void> write(std::span<const std::uint8_t> bytes) override { return real_->write(bytes); }
    platform::FileResult<void> close() override {
      (void)real_->close();
      return std::unexpected(error_);
    }

   private:
    std::unique_ptr<platform::FileHandle> real_;
    std::error_code error_;
  };

  platform::FileResult<std::unique_ptr<platform::FileHandle>> failing_late(
      platform::FileResult<std::unique_ptr<platform::FileHandle>> opened, const platform::OpenMode& mode) const {
    if (!opened || !mode.write) return opened;
    return std::make_unique<Handle>(std::move(*opened), error_);
  }

  std::shared_ptr<platform::FileSystem> real_ = system_files();
  std::error_code error_;
};

}  // namespace velumo::test
