#pragma once
// The Windows ProcessLauncher (ports/process_launcher.h) and the test builds' variant of it.
//
// spawn_detached: CreateProcessW of the program's full path (no search) with the command
//   line of command_line.h, this process's environment, working folder and standard
//   handles, and no other handle; both process handles are closed at once.
//   Error: "failed to start <program>: <reason>" (the system's text, or command_line.h's).
// can_shell_execute: the file must exist (a path) or be found on the search path (a bare
//   name such as msiexec.exe), and every text must be valid UTF-8 without NUL.
//   Error: "failed to start <file>: <reason>".
// shell_execute: the ShellExecuteW call the command describes (no owner window, its verb,
//   no working folder, its show command), made as ShellExecuteExW with SEE_MASK_NOASYNC —
//   the program ends right after starting an installer, and without it a start that the
//   shell finishes on another thread could be cut off — and SEE_MASK_FLAG_NO_UI (the host
//   shows no error dialogs; the failure is the result). COM is set up on the calling
//   thread for the call, as the shell asks. Error: "failed to start <file>: <reason>".
// run_and_wait: standard input and output are NUL, standard error a pipe whose last 64 KiB
//   are kept; no console window. Blocking; worker thread.
//   Error: "failed to start <program>: <reason>".
// is_administrator: the process token is elevated (TokenElevation).
// environment: GetEnvironmentVariableW, in UTF-8 (not the ANSI code page getenv uses).
// exit_process: flushes the C streams and ends the process at once (TerminateProcess), from
//   any thread: no DLL detach code runs, so a worker still waiting on a server or holding
//   a lock cannot hold the exit up.
#include <filesystem>
#include <memory>

#include "ports/process_launcher.h"

namespace velumo::platform {

[[nodiscard]] std::unique_ptr<ProcessLauncher> make_windows_process_launcher();

// Test builds only: as the Windows launcher, except that an installer is not started; its
// command is appended to `record` (a Windows path) as one JSON line {"file", "parameters",
// "verb", "show"}, and run_and_wait appends {"argv": [...]} and answers a success. Error:
// "failed to record the installer command in <record>".
[[nodiscard]] std::unique_ptr<ProcessLauncher> make_windows_installer_recording_launcher(std::filesystem::path record);

}  // namespace velumo::platform
