/*
 * Converts the text and caption to UTF-16, waits in a message box, and on Yes has the shell open
 * the download page.
 */
#include "backends/windows/shell/start_problem_box.h"

#include <windows.h>
#include <shellapi.h>

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

void show_start_problem(StartProblem problem, std::string_view detail, std::string_view caption) {
  const std::wstring text = wide(start_problem_text(problem, detail));
  const std::wstring title = wide(caption);
  // One flag both picks the buttons and guards the opening, so the two cannot disagree.
  const bool ask = offers_download(problem);
  const int answer =
      MessageBoxW(nullptr, text.c_str(), title.c_str(), (ask ? MB_YESNO : MB_OK) | MB_ICONERROR | MB_SETFOREGROUND);
  if (ask && answer == IDYES)
    ShellExecuteW(nullptr, L"open", wide(kWebView2DownloadUrl).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace velumo::platform::win_shell
