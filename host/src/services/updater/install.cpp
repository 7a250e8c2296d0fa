/*
 * Turns a package file into something that can be run, then runs it. prepare_install reads the
 * leading bytes to learn the kind, makes a fresh folder, places or unpacks the package there and
 * fills an InstallPlan with the command for the platform. install_package carries that plan out:
 * on Linux it waits for the package tool and returns its outcome, on Windows it hands over to the
 * installer and ends the process. Until the plan is finished a FolderGuard looks after the folder;
 * from then on its removal is up to install_package.
 */
#include "services/updater/install.h"

#include "services/updater/file_out.h"
#include "services/updater/package_tool.h"
#include "services/updater/zip_extract.h"

namespace velumo::updater {
namespace {

// The first bytes of the package file, enough to recognise its kind.
Result<std::vector<std::uint8_t>> leading_bytes(platform::FileSystem& files, const std::filesystem::path& package) {
  std::vector<std::uint8_t> head(kPackageHeadSize);
  auto file = files.open_own(package, platform::OpenMode::reading());
  if (!file) return fail(file_error("failed to read", package, file.error()));
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the head is full; zero
  // means the end of the file.
  while (got < head.size()) {
    auto n = (*file)->read(std::span(head).subspan(got));
    if (!n) return fail(file_error("failed to read", package, n.error()));
    if (*n == 0) break;
    got += *n;
  }
  // A file of 5 bytes leaves a head of 5, so the length checks in detect_package_kind count real
  // bytes and not the zeros the buffer started with.
  head.resize(got);
  return head;
}

// Removes the update's folder when preparing stops before the installer is ready: what was
// unpacked into it can serve no later attempt (each makes a fresh folder), and the
// temporary folder would otherwise keep it until the next restart of the system.
class FolderGuard {
 public:
  explicit FolderGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (folder_.empty()) return;
    std::error_code ec;
    // The error_code form does not throw on a file-system failure, which a destructor must not do.
    std::filesystem::remove_all(folder_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  void keep() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace

Result<std::filesystem::path> make_update_folder(const std::filesystem::path& temp_root, const std::string& product,
                                                 const std::string& version) {
  return make_private_folder(temp_root, product + "-" + version + "-updater-");
}

Result<std::filesystem::path> find_archive_installer(const std::filesystem::path& folder, Platform platform) {
  std::error_code ec;
  // The loop also ends when ec is set, so a folder that cannot be read is told apart below from
  // one without an installer.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    const auto ext = path.extension().string();
    const bool wanted = platform == Platform::kLinux ? ext == ".deb" : (ext == ".exe" || ext == ".msi");
    if (wanted && it->is_regular_file(ec)) return path;
  }
  if (ec) return fail(ec.message());
  return fail("binary for the current target not found in the archive");
}

Result<InstallPlan> prepare_install(const std::filesystem::path& package, const std::string& product,
                                    const std::string& version, const WindowsSettings& windows,
                                    const std::vector<std::string>& program_args, platform::FileSystem& files,
                                    const std::filesystem::path& temp_root,
                                    const std::optional<std::string>& system_root, Platform platform,
                                    bool administrator) {
  VELUMO_TRY(head, leading_bytes(files, package));
  VELUMO_TRY(kind, detect_package_kind(head, platform));
  VELUMO_TRY(folder, make_update_folder(temp_root, product, version));
  // Set up as soon as the folder exists: the VELUMO_TRY lines below can return early, and the
  // guard's destructor then clears up.
  FolderGuard guard(folder);

  InstallPlan plan;
  plan.folder = folder;
  if (kind == PackageKind::kZip) {
    VELUMO_TRY_VOID(extract_zip_file(files, package, plan.folder));
    VELUMO_TRY(found, find_archive_installer(plan.folder, platform));
    plan.installer = found;
    // On Windows find_archive_installer returns only an .exe or an .msi, so what is not an .msi
    // here is an .exe.
    plan.kind = platform == Platform::kLinux          ? PackageKind::kDeb
                : found.extension() == ".msi" ? PackageKind::kMsi
                                               : PackageKind::kNsis;
  } else {
    plan.kind = kind;
    // The extension follows the kind found in the bytes, not the package file's own name: for
    // product "app", an .msi of version 1.2.0 becomes "app-1.2.0-installer.msi".
    const char* ext = kind == PackageKind::kMsi ? ".msi" : kind == PackageKind::kDeb ? ".deb" : ".exe";
    plan.installer = plan.folder / (product + "-" + version + "-installer" + ext);
    VELUMO_TRY_VOID(place_copy(files, package, plan.installer));
  }

  if (plan.kind == PackageKind::kDeb) {
    plan.tool = package_install_command(plan.installer, administrator);
  } else if (plan.kind == PackageKind::kMsi) {
    // An .msi is not started itself: msiexec is the program and the package is one of its
    // parameters. An NSIS installer is its own program.
    plan.command.file = msiexec_program(system_root);
    plan.command.parameters = join_parameters(
        msi_arguments(windows.install_mode, plan.installer.string(), program_args, windows.installer_args));
  } else {
    plan.command.file = plan.installer.string();
    plan.command.parameters = join_parameters(nsis_arguments(windows.install_mode, program_args, windows.installer_args));
  }
  guard.keep();
  return plan;
}

Result<void> install_package(const std::filesystem::path& package, const PendingUpdate& update,
                             const std::string& product, platform::FileSystem& files,
                             const std::filesystem::path& temp_root, process::ExitController& exit,
                             const std::function<void()>& prepared) {
  std::vector<std::string> program_args;
  // The first argument is the program path. The size check also covers an empty list, where
  // begin() + 1 would be undefined.
  if (update.args.size() > 1) program_args.assign(update.args.begin() + 1, update.args.end());
  auto& launcher = exit.launcher();
  const bool on_linux = update.platform == Platform::kLinux;
  VELUMO_TRY(plan, prepare_install(package, product, update.version.to_string(), update.windows, program_args, files,
                                   temp_root, on_linux ? std::nullopt : launcher.environment("SYSTEMROOT"),
                                   update.platform, on_linux && launcher.is_administrator()));
  // If the installer is a hard link, it survives the caller deleting the package file here: the
  // data stays until its last link is gone.
  if (prepared) prepared();
  if (on_linux) {
    auto outcome = launcher.run_and_wait(plan.tool);
    // Once the tool has run, the package file has served its purpose, whatever the outcome
    // (so the error below is forwarded by hand, after the clean-up).
    std::error_code ec;
    std::filesystem::remove_all(plan.folder, ec);
    if (!outcome) return std::unexpected(outcome.error());
    if (!package_tool_succeeded(*outcome)) return fail(package_tool_failure(plan.tool, *outcome));
    return {};
  }
  // Asked before run_cleanup, so that on a refusal the exit clean-up has not run and the program
  // can carry on.
  if (auto startable = launcher.can_shell_execute(plan.command); !startable) {
    // Nothing of this attempt is left behind: the folder is ours and the installer in it
    // can never run here.
    std::error_code ec;
    std::filesystem::remove_all(plan.folder, ec);
    return std::unexpected(startable.error());
  }
  exit.run_cleanup();
  (void)launcher.shell_execute(plan.command);
  launcher.exit_process(0);
  return {};
}

}  // namespace velumo::updater
