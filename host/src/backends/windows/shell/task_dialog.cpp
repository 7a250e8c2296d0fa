/*
 * Shows a dialog request as a system task dialog in two stages. task_dialog_setup makes a
 * description that owns its UTF-16 strings; show_task_dialog points a TASKDIALOGCONFIG at those
 * strings and waits for the pressed button. The setup must therefore stay alive and unchanged
 * until the dialog closes.
 */
#include "backends/windows/shell/task_dialog.h"

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {
namespace {

// Zero means there is no flag for the identifier, and sends the button to the custom list.
TASKDIALOG_COMMON_BUTTON_FLAGS common_button(int id) {
  switch (id) {
    case kButtonOk: return TDCBF_OK_BUTTON;
    case kButtonYes: return TDCBF_YES_BUTTON;
    case kButtonNo: return TDCBF_NO_BUTTON;
    case kButtonCancel: return TDCBF_CANCEL_BUTTON;
    default: return 0;
  }
}

}  // namespace

TaskDialogSetup task_dialog_setup(const MessageDialogRequest& request) {
  TaskDialogSetup setup;
  setup.caption = wide(request.caption);
  setup.message = wide(request.message);
  setup.icon = request.icon == MessageIcon::Error     ? TD_ERROR_ICON
              : request.icon == MessageIcon::Warning ? TD_WARNING_ICON
                                                     : TD_INFORMATION_ICON;
  for (const MessageButton& button : request.buttons) {
    // A standard button the system has no flag for is shown as a custom one.
    const TASKDIALOG_COMMON_BUTTON_FLAGS common = button.label ? 0 : common_button(button.id);
    // A Yes without a label adds its flag to the set; a Yes labelled "Save" becomes a custom
    // button that still reports the identifier of Yes.
    if (common) {
      setup.common_buttons |= common;
    } else {
      setup.custom_buttons.push_back({button.id, wide(button.label.value_or(""))});
    }
  }
  // With no buttons the default stays 0, and show_task_dialog refuses such a setup.
  if (!request.buttons.empty()) setup.default_button = request.buttons.front().id;
  return setup;
}

int show_task_dialog(const TaskDialogSetup& setup, HWND owner) {
  // Given no buttons, the system would add an OK of its own, an answer the request never offered.
  if (setup.common_buttons == 0 && setup.custom_buttons.empty()) return kDialogFailed;
  std::vector<TASKDIALOG_BUTTON> buttons;
  buttons.reserve(setup.custom_buttons.size());
  // The entries borrow the label pointers from `setup`, so no text is copied here.
  for (const TaskDialogButton& button : setup.custom_buttons) buttons.push_back({button.id, button.label.c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = setup.flags;
  config.dwCommonButtons = setup.common_buttons;
  config.pszWindowTitle = setup.caption.c_str();
  config.pszMainIcon = setup.icon;
  config.pszContent = setup.message.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  config.nDefaultButton = setup.default_button;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return kDialogFailed;
  return pressed;
}

}  // namespace velumo::platform::win_shell
