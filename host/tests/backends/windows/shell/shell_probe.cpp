// The window shell run alone, as the program runs it, with a page of nothing: what the
// missing-runtime test starts under Wine (missing_runtime_test.sh).
//   shell_probe.exe IDENTIFIER         runs the shell; exit status as the program's
//   shell_probe.exe --read TITLE       prints the texts of the top-level window TITLE and of
//                                      its controls, one a line (UTF-8), to read a message
//                                      box another process shows
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backends/windows/shell/windows_shell.h"
#include "window_texts.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
    return velumo::platform::win_shell::fakes::print_window_texts(argv[2]);
  if (argc != 2) return 2;
  static const std::uint8_t icon[32 * 32 * 4] = {};
  velumo::platform::ShellSettings settings;
  settings.window = {"main", "Velumo", "index.html", 980, 720, 720, 560, true};
  settings.icon_rgba = icon;
  settings.identifier = argv[1];
  settings.app_scheme = "velumo";
  settings.ipc_scheme = "ipc";
  settings.serve_asset = [](const std::string&) {
    return velumo::assets::AssetResponse{200, "text/html", {{"Content-Type", "text/html"}}, {}};
  };
  settings.on_bridge_call = [](velumo::bridge::BridgeCall, velumo::platform::BridgeReply reply) {
    reply(velumo::bridge::BridgeOutcome::error("nothing here"));
  };
  auto status = velumo::platform::run_windows_shell(std::move(settings), nullptr);
  if (!status) {
    // As start-up reports it (app/start_failure.h).
    std::fprintf(stderr, "Při spouštění aplikace došlo k chybě: %s\n", status.error().message.c_str());
    return 1;
  }
  return *status;
}
