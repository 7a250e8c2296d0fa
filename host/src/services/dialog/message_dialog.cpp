/*
 * Turns a page's message call into a platform dialog request, and the outcome of that dialog back
 * into text. read_message_request checks the arguments one after another and stops at the first
 * error; message_dialog_request then puts the result into the platform's form through
 * dialog_buttons. Once the dialog has closed, answer_for needs the same MessageButtons that built
 * it, because custom labels are found by position. read_buttons sees to it that a custom set
 * carries as many labels as dialog_buttons and answer_for index.
 */
#include "services/dialog/message_dialog.h"

#include <array>

#include "bridge/args.h"
#include "core/ascii.h"

namespace velumo::dialog {
namespace {

using nlohmann::json;

constexpr std::string_view kVariants =
    "unknown variant `{}`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, "
    "`YesNoCancelCustom`";

// Relies on kVariants holding "{}": without the placeholder, find would give npos and replace
// would throw std::out_of_range.
std::string unknown_variant(std::string_view name) {
  std::string text(kVariants);
  text.replace(text.find("{}"), 2, name);
  return text;
}

// The labels of a custom button set; the error is the reason alone, which the caller
// puts into the "invalid args" text.
Result<std::vector<std::string>> label_list(const json& value, std::size_t count) {
  // The text knows two sizes, 2 and 3, the counts read_buttons passes; another count would be
  // reported as size 3.
  if (!value.is_array()) return fail(invalid_type(value, count == 2 ? "a tuple of size 2" : "a tuple of size 3"));
  // The exact count is what lets later at() calls succeed. Two labels for a set of three give
  // "invalid length 2, expected a tuple of size 3".
  if (value.size() != count)
    return fail("invalid length " + std::to_string(value.size()) + ", expected a tuple of size " + std::to_string(count));
  std::vector<std::string> labels;
  for (const json& label : value) {
    if (!label.is_string()) return fail(invalid_type(label, "a string"));
    labels.push_back(label.get<std::string>());
  }
  return labels;
}

// Two JSON shapes are accepted: a plain string for a standard set, and an object with one key, the
// set's name, whose value holds the labels for a custom one.
Result<MessageButtons> read_buttons(const bridge::InvokeRequest& call) {
  VELUMO_TRY(value, bridge::arg_value(call, "buttons"));
  MessageButtons buttons;
  // Without the argument the defaults stand: a lone Ok button and no labels.
  if (!value) return buttons;
  const json& v = *value;
  auto bad = [&call](std::string_view why) { return fail(bridge::invalid_args("buttons", call.operation, why)); };
  if (v.is_string()) {
    const std::string name = v.get<std::string>();
    if (name == "Ok") buttons.set = ButtonSet::Ok;
    else if (name == "OkCancel") buttons.set = ButtonSet::OkCancel;
    else if (name == "YesNo") buttons.set = ButtonSet::YesNo;
    else if (name == "YesNoCancel") buttons.set = ButtonSet::YesNoCancel;
    else return bad(unknown_variant(name));
    return buttons;
  }
  if (!v.is_object()) return bad(invalid_type(v, "a button set"));
  // This must come before begin() is read below, since an empty object has no first entry to
  // dereference.
  if (v.size() != 1) return bad("expected a map with a single key");
  const std::string name = v.begin().key();
  const json& payload = v.begin().value();
  if (name == "OkCustom") {
    if (!payload.is_string()) return bad(invalid_type(payload, "a string"));
    buttons.set = ButtonSet::OkCustom;
    buttons.labels = {payload.get<std::string>()};
  } else if (name == "OkCancelCustom") {
    auto labels = label_list(payload, 2);
    if (!labels) return bad(labels.error().message);
    buttons.set = ButtonSet::OkCancelCustom;
    buttons.labels = std::move(*labels);
  } else if (name == "YesNoCancelCustom") {
    auto labels = label_list(payload, 3);
    if (!labels) return bad(labels.error().message);
    buttons.set = ButtonSet::YesNoCancelCustom;
    buttons.labels = std::move(*labels);
  } else if (name == "Ok" || name == "OkCancel" || name == "YesNo" || name == "YesNoCancel") {
    // A standard set takes no labels, so {"YesNo": null} is refused even though the name is known;
    // it gets a text of its own rather than the unknown-variant one.
    return bad("invalid type: map, expected unit variant");
  } else {
    return bad(unknown_variant(name));
  }
  return buttons;
}

}  // namespace

platform::MessageIcon icon_for_kind(std::string_view kind) {
  if (equals_ignoring_ascii_case(kind, "error")) return platform::MessageIcon::Error;
  if (equals_ignoring_ascii_case(kind, "warning")) return platform::MessageIcon::Warning;
  return platform::MessageIcon::Information;
}

Result<MessageRequest> read_message_request(const bridge::InvokeRequest& call, std::string_view product_name) {
  MessageRequest request;
  VELUMO_TRY(message, bridge::required_string(call, "message"));
  request.message = std::move(message);
  VELUMO_TRY(title, bridge::optional_string(call, "title"));
  request.caption = title.value_or(std::string(product_name));
  VELUMO_TRY(kind, bridge::optional_string(call, "kind"));
  // A missing kind becomes the empty string, which matches neither name and so gives the
  // information icon.
  request.icon = icon_for_kind(kind.value_or(""));
  VELUMO_TRY(buttons, read_buttons(call));
  request.buttons = std::move(buttons);
  return request;
}

// The order here fixes what each label index means, and answer_for repeats the same indexes, so
// change both together. Labels are read with at(): a custom set filled by other means with too few
// labels throws std::out_of_range.
std::vector<platform::MessageButton> dialog_buttons(const MessageButtons& buttons) {
  using platform::MessageButton;
  const auto& l = buttons.labels;
  switch (buttons.set) {
    case ButtonSet::Ok: return {MessageButton{platform::kButtonOk, {}}};
    case ButtonSet::OkCancel: return {{platform::kButtonOk, {}}, {platform::kButtonCancel, {}}};
    case ButtonSet::YesNo: return {{platform::kButtonYes, {}}, {platform::kButtonNo, {}}};
    case ButtonSet::YesNoCancel:
      return {{platform::kButtonYes, {}}, {platform::kButtonNo, {}}, {platform::kButtonCancel, {}}};
    case ButtonSet::OkCustom: return {{platform::kButtonCustomOk, l.at(0)}};
    case ButtonSet::OkCancelCustom:
      return {{platform::kButtonCustomOk, l.at(0)}, {platform::kButtonCustomCancel, l.at(1)}};
    case ButtonSet::YesNoCancelCustom:
      return {{platform::kButtonCustomYes, l.at(0)},
              {platform::kButtonCustomNo, l.at(1)},
              {platform::kButtonCustomCancel, l.at(2)}};
  }
  // Each enumerator returns above, so this is reached only by a value outside the enum.
  return {};
}

platform::MessageDialogRequest message_dialog_request(const MessageRequest& request) {
  return platform::MessageDialogRequest{request.caption, request.message, request.icon,
                                        dialog_buttons(request.buttons)};
}

// Works in two steps: the switch returns a custom label at once when the button belongs to the
// set, or else settles on a standard word; the checks after it swap that word for the set's own
// label. With labels Save, Discard, Back, kButtonCustomNo returns "Discard" directly, while Escape
// becomes "Cancel" and then "Back".
std::string answer_for(const MessageButtons& buttons, int outcome) {
  const auto& l = buttons.labels;
  const ButtonSet set = buttons.set;
  // The button identifier first, then the standard result turned into a label where the
  // set has one for it.
  std::string standard;
  switch (outcome) {
    case platform::kButtonOk: standard = "Ok"; break;
    case platform::kButtonYes: standard = "Yes"; break;
    case platform::kButtonNo: standard = "No"; break;
    // A custom identifier that the set does not contain counts as a cancel, here and in the cases
    // below.
    case platform::kButtonCustomOk:
      if (set == ButtonSet::OkCustom || set == ButtonSet::OkCancelCustom) return l.at(0);
      standard = "Cancel";
      break;
    case platform::kButtonCustomCancel:
      if (set == ButtonSet::OkCancelCustom) return l.at(1);
      if (set == ButtonSet::YesNoCancelCustom) return l.at(2);
      standard = "Cancel";
      break;
    case platform::kButtonCustomYes:
      if (set == ButtonSet::YesNoCancelCustom) return l.at(0);
      standard = "Cancel";
      break;
    case platform::kButtonCustomNo:
      if (set == ButtonSet::YesNoCancelCustom) return l.at(1);
      standard = "Cancel";
      break;
    default: standard = "Cancel"; break;  // Cancel, Escape, the close box, a failure
  }
  // A custom set can also be closed with a standard outcome, so the standard words are mapped to
  // labels as well.
  if (standard == "Ok" && (set == ButtonSet::OkCustom || set == ButtonSet::OkCancelCustom)) return l.at(0);
  // OkCustom is absent from the Cancel checks because its one label is for OK; cancelling it
  // answers the plain word "Cancel".
  if (standard == "Cancel" && set == ButtonSet::OkCancelCustom) return l.at(1);
  if (standard == "Cancel" && set == ButtonSet::YesNoCancelCustom) return l.at(2);
  if (standard == "Yes" && set == ButtonSet::YesNoCancelCustom) return l.at(0);
  if (standard == "No" && set == ButtonSet::YesNoCancelCustom) return l.at(1);
  return standard;
}

}  // namespace velumo::dialog
