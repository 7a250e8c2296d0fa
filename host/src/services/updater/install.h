#pragma once
// Installing a verified update package, in a fresh temporary folder.
// Windows: build the installer's command line, run the exit clean-up, start it and end the
// program (the installer starts the new version).
// Linux: install the Debian package with the system's package tool and wait for it; the
// program keeps running and the page restarts it into the new version (restartApp).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "ports/file_system.h"
#include "ports/process_launcher.h"
#include "services/process/exit_controller.h"
#include "services/updater/check.h"
#include "services/updater/installer_command.h"

namespace velumo::updater {

struct InstallPlan {
  PackageKind kind = PackageKind::kNsis;  // of the installer that runs (never kZip)
  std::filesystem::path folder;
  std::filesystem::path installer;
  platform::ShellExecuteCommand command;  // Windows
  std::vector<std::string> tool;         // Linux: the package tool's argv
};

// Creates "<product>-<version>-updater-XXXXXX" under `temp_root` (six random characters
// from A-Z a-z 0-9), owner-only, failing rather than reusing an existing folder.
[[nodiscard]] Result<std::filesystem::path> make_update_folder(const std::filesystem::path& temp_root,
                                                               const std::string& product,
                                                               const std::string& version);

// The first top-level regular file of `folder` (directory order) whose extension is
// exactly "exe" or "msi" (Windows) or exactly "deb" (Linux).
// Error: "binary for the current target not found in the archive".
[[nodiscard]] Result<std::filesystem::path> find_archive_installer(const std::filesystem::path& folder,
                                                                   Platform platform);

// Steps up to the command line: recognise the package file ("invalid updater binary
// format" before anything is written), place it in the folder (a hard link or a copy) or
// extract it, pick the installer, build the ShellExecute call (Windows) or the package
// tool's command line (Linux; elevated through pkexec unless `administrator`). `program_args` excludes
// the program path. File failures carry the system's reason: "failed to create <path>:
// <reason>", "failed to write <path>: <reason>", "failed to read <path>: <reason>". Any
// failure once the folder is made (an archive without the installer, an entry that would
// leave the folder, a full disk) removes the folder with everything unpacked into it.
// Files are read and written through `files`.
[[nodiscard]] Result<InstallPlan> prepare_install(const std::filesystem::path& package, const std::string& product,
                                                  const std::string& version, const WindowsSettings& windows,
                                                  const std::vector<std::string>& program_args,
                                                  platform::FileSystem& files,
                                                  const std::filesystem::path& temp_root,
                                                  const std::optional<std::string>& system_root,
                                                  Platform platform, bool administrator);

// The whole installation, by the update's platform. `prepared` runs once the installer is
// in its own folder: the caller lets go of the package file there, so that the download's
// folder is gone before the process ends (Windows) or the package tool runs (Linux).
// Windows: prepare, ask the launcher whether the installer can start here (a refusal
// removes the folder and is the error), exit clean-up, start the installer (its outcome is
// not examined), end the process with status 0. Returns only on a failure before the
// clean-up, or after exit_process when the launcher is a fake.
// Linux: prepare, run the package tool and wait for it (blocking; worker thread), remove
// the folder. Success: the new version is installed and the program runs on (the page
// then asks for the restart). Failure: the tool's text (package_tool.h) or "failed to
// start /usr/bin/pkexec: <reason>"; the program runs on as it was and may try again.
[[nodiscard]] Result<void> install_package(const std::filesystem::path& package, const PendingUpdate& update,
                                           const std::string& product, platform::FileSystem& files,
                                           const std::filesystem::path& temp_root,
                                           process::ExitController& exit,
                                           const std::function<void()>& prepared = {});

}  // namespace velumo::updater
