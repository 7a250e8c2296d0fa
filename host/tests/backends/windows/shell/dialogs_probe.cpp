// The dialogs port (win_dialogs.h) shown alone, owned by a window of the probe's own, for
// dialogs_test.sh to answer with the keyboard under Xvfb. Prints what the port answered:
//   dialogs_probe.exe message-custom | message-yesno | message-okcancel   "answer <button id>"
//   dialogs_probe.exe save FOLDER | open FOLDER         "path <path>" per path, or "none"
// and "owner enabled: 0" or "1", as the owner was while the dialog was open;
//   dialogs_probe.exe --read TITLE                      the texts of the window TITLE.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backends/windows/shell/win_dialogs.h"
#include "backends/windows/shell/win_main_loop.h"
#include "backends/windows/shell/win_text.h"
#include "window_texts.h"

namespace {

using namespace velumo::platform;

// Records whether `owner` took input while a window titled `title` was open.
struct OwnerWatch {
  HWND owner;
  std::wstring title;
  int enabled_while_open = -1;
};

OwnerWatch g_watch;  // main thread

VOID CALLBACK watch_owner(HWND, UINT, UINT_PTR, DWORD) {
  if (g_watch.enabled_while_open == -1 && FindWindowW(nullptr, g_watch.title.c_str()))
    g_watch.enabled_while_open = IsWindowEnabled(g_watch.owner) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return win_shell::fakes::print_window_texts(argv[2]);
  if (argc < 2 || !win_shell::start_main_loop()) return 2;
  const std::string scenario = argv[1];
  HWND owner = CreateWindowExW(0, L"STATIC", L"Velumo owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  auto dialogs = make_win_dialogs([owner] { return owner; });
  g_watch.owner = owner;
  bool done = false;
  if (scenario == "message-custom" || scenario == "message-yesno" || scenario == "message-okcancel") {
    MessageDialogRequest request;
    request.caption = "Velumo";
    if (scenario == "message-custom") {
      request.message = "Je dostupná verze 2.0.0. Chcete ji nainstalovat?";
      request.buttons = {{kButtonCustomOk, "Nainstalovat"}, {kButtonCustomCancel, "Později"}};
    } else if (scenario == "message-yesno") {
      request.message = "Smazat historii?";
      request.icon = MessageIcon::Warning;
      request.buttons = {{kButtonYes, std::nullopt}, {kButtonNo, std::nullopt}};
    } else {
      request.message = "Soubor nelze uložit.";
      request.icon = MessageIcon::Error;
      request.buttons = {{kButtonOk, std::nullopt}, {kButtonCancel, std::nullopt}};
    }
    g_watch.title = L"Velumo";
    dialogs->show_message_dialog(request, [&](int answer) {
      std::printf("answer %d\n", answer);
      done = true;
    });
  } else if ((scenario == "save" || scenario == "open") && argc == 3) {
    FileDialogRequest request;
    request.mode = scenario == "save" ? FileDialogRequest::Mode::Save : FileDialogRequest::Mode::Open;
    request.title = scenario == "save" ? "Uložit obrázek" : "Otevřít obrázek";
    request.start_folder = argv[2];
    if (scenario == "save") request.file_name = "obrázek";
    request.file_types = {{"PNG obrázek", "*.png"}};
    request.default_extension = "png";
    g_watch.title = win_shell::wide(*request.title);
    dialogs->show_file_dialog(request, [&](std::vector<std::string> paths) {
      if (paths.empty()) std::printf("none\n");
      for (const std::string& path : paths) std::printf("path %s\n", path.c_str());
      done = true;
    });
  } else {
    return 2;
  }
  SetTimer(nullptr, 0, 50, watch_owner);
  MSG message;
  while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  std::printf("owner enabled: %d\n", g_watch.enabled_while_open);
  std::fflush(stdout);
  return 0;
}
