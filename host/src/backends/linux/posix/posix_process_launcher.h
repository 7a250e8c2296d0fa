#pragma once
// The POSIX ProcessLauncher (posix_spawn) and the test builds' variant of it.
#include <filesystem>
#include <memory>

#include "ports/process_launcher.h"

namespace velumo::platform {

// Starts processes with posix_spawn. Windows installers (an ".exe" or ".msi" file, or
// msiexec.exe) cannot run here: can_shell_execute refuses them with
// "The update is a Windows installer, which cannot be started on this system (<name>)".
[[nodiscard]] std::unique_ptr<platform::ProcessLauncher> make_posix_process_launcher();

// Test builds only: as the POSIX launcher, except that an installer is not started; its
// command is appended to `record` as one JSON line {"file", "parameters", "verb", "show"}
// (Windows installers) or {"argv": [...]} (the package tool, answered as a success).
[[nodiscard]] std::unique_ptr<platform::ProcessLauncher> make_installer_recording_launcher(
    std::filesystem::path record);

}  // namespace velumo::platform
