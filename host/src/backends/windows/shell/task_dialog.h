#pragma once
// The message dialog as a version-6 task dialog: what TASKDIALOGCONFIG holds for a request
// (pure, any thread), and showing it (on the thread that calls, which it blocks).
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ports/dialogs.h"

namespace velumo::platform::win_shell {

struct TaskDialogButton {
  int id;
  std::wstring label;
};

// Everything of the dialog but its owner, its texts in UTF-16.
struct TaskDialogSetup {
  std::wstring caption;
  std::wstring message;
  PCWSTR icon = TD_INFORMATION_ICON;
  // The system's buttons: OK 1, Yes 2, No 4, Cancel 8 (TDCBF_*), for the request's buttons
  // without a label; a labelled button is a custom one.
  TASKDIALOG_COMMON_BUTTON_FLAGS common_buttons = 0;
  std::vector<TaskDialogButton> custom_buttons;  // in the request's order
  int default_button = 0;                        // the request's first button
  // Escape, Alt+F4 and the close box cancel (IDCANCEL); the width follows the content.
  TASKDIALOG_FLAGS flags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
};

[[nodiscard]] TaskDialogSetup task_dialog_setup(const MessageDialogRequest& request);

// Shows the dialog owned by `owner` (none: null) and waits for it: the identifier of the
// button that closed it (IDCANCEL for Escape and the close box), or kDialogFailed when the
// system cannot show it. Blocks the calling thread, which must not be the main thread.
[[nodiscard]] int show_task_dialog(const TaskDialogSetup& setup, HWND owner);

}  // namespace velumo::platform::win_shell
