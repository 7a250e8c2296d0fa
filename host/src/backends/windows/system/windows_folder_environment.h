#pragma once
// The running process's folder environment on Windows (ports/folder_environment.h): its
// variables (GetEnvironmentStringsW), the known folders (SHGetKnownFolderPath, without
// checking that they exist and without creating any), the temporary folder (GetTempPathW)
// and the program's own path (GetModuleFileNameW), all in UTF-8. Taken once at start-up;
// the snapshot is then read from any thread. Names the system gives in text that is not
// valid UTF-16 are left out, as are variables whose name begins with "=" (the per-drive
// working folders cmd.exe keeps there).
//
// Known folders in the snapshot (FOLDERID_<name>): Profile, Desktop, Documents, Downloads,
// Pictures, Music, Videos, Templates, Public, RoamingAppData, LocalAppData; and Temp.
#include <filesystem>
#include <optional>
#include <string>

#include "ports/folder_environment.h"

namespace velumo::platform {

[[nodiscard]] FolderEnvironment windows_folder_environment(std::string identifier);

// The program's data folder, <LocalAppData>\<identifier>: the web view's profile and the
// remembered token live there. nullopt when the snapshot has no LocalAppData or the
// identifier is not one plain folder name (empty, ending in "." or a blank, or holding
// \ / : * ? " < > | or a control character). Nothing is created here.
[[nodiscard]] std::optional<std::filesystem::path> windows_data_folder(const FolderEnvironment& environment);

}  // namespace velumo::platform
