#pragma once
// The message dialog's logic: reading the request, the caption, icon and button set,
// and the mapping of the pressed button to the answer text. Pure; the dialog itself is
// platform::Dialogs.
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.h"
#include "core/result.h"
#include "ports/dialogs.h"

namespace velumo::dialog {

// The seven button sets, in the order the page names them.
enum class ButtonSet { Ok, OkCancel, YesNo, YesNoCancel, OkCustom, OkCancelCustom, YesNoCancelCustom };

struct MessageButtons {
  ButtonSet set = ButtonSet::Ok;
  std::vector<std::string> labels;  // custom sets: OK[, Cancel] or Yes, No, Cancel
};

struct MessageRequest {
  std::string message;
  std::string caption;
  platform::MessageIcon icon = platform::MessageIcon::Information;
  MessageButtons buttons;
};

// Reads "message" (required), "title" (default `product_name`; an empty title is kept),
// "kind" and "buttons" ("Ok", "OkCancel", "YesNo", "YesNoCancel", or one of the records
// {"OkCustom": label}, {"OkCancelCustom": [ok, cancel]}, {"YesNoCancelCustom": [yes, no, cancel]}).
[[nodiscard]] Result<MessageRequest> read_message_request(const bridge::InvokeRequest& call,
                                                          std::string_view product_name);

// "error" and "warning", in any letter case, give their icons; anything else information.
[[nodiscard]] platform::MessageIcon icon_for_kind(std::string_view kind);

// The buttons the dialog shows, in order: standard ones by identifier, custom ones with labels.
[[nodiscard]] std::vector<platform::MessageButton> dialog_buttons(const MessageButtons& buttons);

[[nodiscard]] platform::MessageDialogRequest message_dialog_request(const MessageRequest& request);

// The answer for the button that closed the dialog: "Ok", "Cancel", "Yes", "No" or a
// custom label. Escape, the close box, a failure and unknown outcomes are Cancel, which
// a set with a Cancel label answers with that label.
[[nodiscard]] std::string answer_for(const MessageButtons& buttons, int outcome);

}  // namespace velumo::dialog
