// The message dialog's logic: request defaults, icons, the button sets and the mapping
// of every outcome to the answer text.
#include <gtest/gtest.h>

#include "support/fake_dialogs.h"
#include "support/recording_responder.h"
#include "services/dialog/dialog_service.h"
#include "services/dialog/message_dialog.h"

namespace velumo::dialog {
namespace {

using nlohmann::json;
using platform::MessageIcon;

// Pairs a button set with its labels. The labels follow the order of the buttons: OK then Cancel,
// or Yes, No, Cancel.
MessageButtons set(ButtonSet s, std::vector<std::string> labels = {}) { return {s, std::move(labels)}; }

// The page gets text, not a number: a fixed word for the standard sets and the caller's own label
// for the custom ones.
TEST(MessageAnswer, EveryOutcomeOfEverySet) {
  const auto ok_custom = set(ButtonSet::OkCustom, {"Jasně"});
  const auto update = set(ButtonSet::OkCancelCustom, {"Nainstalovat", "Později"});
  const auto three = set(ButtonSet::YesNoCancelCustom, {"Ano!", "Ne!", "Storno!"});
  // Equal labels are allowed. Both buttons then give the same text, and the page cannot tell which
  // one was pressed.
  const auto same = set(ButtonSet::OkCancelCustom, {"Stejné", "Stejné"});
  constexpr int kEscape = platform::kButtonCancel;  // the backend's Escape and close box
  struct Case {
    MessageButtons buttons;
    int outcome;
    std::string answer;
  };
  // An outcome that belongs to no button of the set, such as 12345 or a failed dialog, counts as a
  // cancel. A custom set answers a cancel with its own cancel label, so Escape on `update` gives
  // "Později". Standard ids are accepted for custom sets as well: a plain OK on `update` gives
  // "Nainstalovat".
  const std::vector<Case> cases = {
      {set(ButtonSet::Ok), platform::kButtonOk, "Ok"},
      {set(ButtonSet::Ok), kEscape, "Cancel"},
      {set(ButtonSet::OkCancel), platform::kButtonOk, "Ok"},
      {set(ButtonSet::OkCancel), platform::kButtonCancel, "Cancel"},
      {set(ButtonSet::YesNo), platform::kButtonYes, "Yes"},
      {set(ButtonSet::YesNo), platform::kButtonNo, "No"},
      {set(ButtonSet::YesNo), kEscape, "Cancel"},
      {set(ButtonSet::YesNoCancel), platform::kButtonCancel, "Cancel"},
      {set(ButtonSet::YesNo), platform::kDialogFailed, "Cancel"},
      {set(ButtonSet::YesNo), 12345, "Cancel"},
      {ok_custom, platform::kButtonCustomOk, "Jasně"},
      {ok_custom, kEscape, "Cancel"},  // the custom OK set has no Cancel label
      {ok_custom, platform::kButtonOk, "Jasně"},
      {update, platform::kButtonCustomOk, "Nainstalovat"},
      {update, platform::kButtonCustomCancel, "Později"},
      {update, kEscape, "Později"},
      {update, platform::kDialogFailed, "Později"},
      {update, platform::kButtonOk, "Nainstalovat"},
      {three, platform::kButtonCustomYes, "Ano!"},
      {three, platform::kButtonCustomNo, "Ne!"},
      {three, platform::kButtonCustomCancel, "Storno!"},
      {three, kEscape, "Storno!"},
      {three, platform::kButtonYes, "Ano!"},
      {three, platform::kButtonNo, "Ne!"},
      {same, platform::kButtonCustomOk, "Stejné"},
      {same, platform::kButtonCustomCancel, "Stejné"},
  };
  // The set and the outcome are printed as numbers to tell apart the many rows that share an
  // answer.
  for (const auto& c : cases)
    EXPECT_EQ(answer_for(c.buttons, c.outcome), c.answer)
        << "set " << static_cast<int>(c.buttons.set) << " outcome " << c.outcome;
}

// Checks what the dialog is asked to show: which buttons, in which order and under which ids. The
// order matters because the first button is the default.
TEST(MessageButtonsShown, OrderIdsAndLabels) {
  // A button without a label of its own shows as "-", which keeps it apart from one with an empty
  // label.
  auto ids = [](const MessageButtons& b) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& button : dialog_buttons(b)) out.emplace_back(button.id, button.label.value_or("-"));
    return out;
  };
  using V = std::vector<std::pair<int, std::string>>;
  // The ids are written as numbers on purpose. The mapping test uses the constants and would still
  // pass if their values changed; these lines would fail.
  EXPECT_EQ(ids(set(ButtonSet::Ok)), (V{{1, "-"}}));
  EXPECT_EQ(ids(set(ButtonSet::OkCancel)), (V{{1, "-"}, {2, "-"}}));
  EXPECT_EQ(ids(set(ButtonSet::YesNo)), (V{{6, "-"}, {7, "-"}}));
  EXPECT_EQ(ids(set(ButtonSet::YesNoCancel)), (V{{6, "-"}, {7, "-"}, {2, "-"}}));
  EXPECT_EQ(ids(set(ButtonSet::OkCustom, {"A"})), (V{{1000, "A"}}));
  EXPECT_EQ(ids(set(ButtonSet::OkCancelCustom, {"A", "B"})), (V{{1000, "A"}, {1001, "B"}}));
  // The custom cancel keeps the id 1001 it has in the two-button set, although it is the third
  // button here.
  EXPECT_EQ(ids(set(ButtonSet::YesNoCancelCustom, {"A", "B", "C"})), (V{{1004, "A"}, {1008, "B"}, {1001, "C"}}));
}

TEST(MessageRequestReading, DefaultsKindsAndButtonShapes) {
  // The second argument is the caption used when the request has no title.
  auto read = [](json args) { return read_message_request(test::call("showMessageDialog", std::move(args)), "Velumo"); };
  // A message is all a request needs; the icon and the buttons then fall back to Information and a
  // single OK.
  auto plain = read({{"message", "Ahoj"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->caption, "Velumo");
  EXPECT_EQ(plain->icon, MessageIcon::Information);
  EXPECT_EQ(plain->buttons.set, ButtonSet::Ok);
  EXPECT_EQ(read({{"message", "x"}, {"title", ""}})->caption, "");  // an empty title is kept

  // The kind is matched without regard to case, but only as a whole word. "warn" and the empty
  // text are not refused; like everything unknown they fall back to Information.
  const std::vector<std::pair<std::string, MessageIcon>> kinds = {
      {"warning", MessageIcon::Warning}, {"Warning", MessageIcon::Warning}, {"WARNING", MessageIcon::Warning},
      {"error", MessageIcon::Error},     {"ErRoR", MessageIcon::Error},     {"info", MessageIcon::Information},
      {"information", MessageIcon::Information}, {"warn", MessageIcon::Information}, {"", MessageIcon::Information}};
  for (const auto& [kind, icon] : kinds) EXPECT_EQ(read({{"message", "x"}, {"kind", kind}})->icon, icon) << kind;

  // A custom set is an object with one key, the name of the set, whose value holds the labels. The
  // standard sets are given as a bare string.
  auto custom = read({{"message", "x"}, {"buttons", {{"OkCancelCustom", {"Nainstalovat", "Později"}}}}});
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->buttons.set, ButtonSet::OkCancelCustom);
  EXPECT_EQ(custom->buttons.labels, (std::vector<std::string>{"Nainstalovat", "Později"}));
  // The set with one label takes a plain string instead of a list, and it is stored as a list of
  // one.
  EXPECT_EQ(read({{"message", "x"}, {"buttons", {{"OkCustom", "Dobře"}}}})->buttons.labels,
            std::vector<std::string>{"Dobře"});
  EXPECT_EQ(read({{"message", "x"}, {"buttons", "YesNoCancel"}})->buttons.set, ButtonSet::YesNoCancel);

  // Used only for errors about the buttons; an error about `message` names that argument instead.
  const std::string prefix = "invalid args `buttons` for command `showMessageDialog`: ";
  // A list of the wrong length and a value of the wrong type have different texts: {"a"} for two
  // labels is an invalid length 1, while a plain "a" for three labels is an invalid type.
  const std::vector<std::pair<json, std::string>> bad = {
      {json::object(), "command showMessageDialog missing required key message"},
      {{{"message", 1}}, "invalid args `message` for command `showMessageDialog`: invalid type: integer `1`, expected a string"},
      {{{"message", "x"}, {"buttons", "Maybe"}},
       prefix + "unknown variant `Maybe`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, "
                "`OkCancelCustom`, `YesNoCancelCustom`"},
      {{{"message", "x"}, {"buttons", {{"OkCancelCustom", {"a"}}}}}, prefix + "invalid length 1, expected a tuple of size 2"},
      {{{"message", "x"}, {"buttons", {{"YesNoCancelCustom", "a"}}}},
       prefix + "invalid type: string \"a\", expected a tuple of size 3"},
      {{{"message", "x"}, {"buttons", {{"OkCustom", 3}}}}, prefix + "invalid type: integer `3`, expected a string"},
      {{{"message", "x"}, {"buttons", 3}}, prefix + "invalid type: integer `3`, expected a button set"},
  };
  for (const auto& [args, text] : bad) {
    auto r = read(args);
    // A request that is accepted by mistake stops the test here, before error() is read.
    ASSERT_FALSE(r) << args.dump();
    EXPECT_EQ(r.error().message, text);
  }
}

// Runs the whole path: arguments are read, the fake platform is asked, and its numeric outcome
// comes back as the label in JSON text.
TEST(MessageService, AsksThePlatformAndAnswersTheLabel) {
  auto dialogs = std::make_shared<test::FakeDialogs>();
  // The constructor takes a scope, and an empty one will do because no file is picked here.
  DialogService service(dialogs, std::make_shared<bridge::FsScope>(std::vector<std::string>{}, std::vector<std::string>{}),
                        "Velumo");
  // The answers are used up in order, so the first call sees a press of the custom OK button and
  // the second a dialog that failed.
  dialogs->message_answers = {platform::kButtonCustomOk, platform::kDialogFailed};
  const json args = {{"message", "Je k dispozici nová verze."}, {"kind", "info"},
                     {"buttons", {{"OkCancelCustom", {"Nainstalovat", "Později"}}}}};
  // Both calls send the same arguments, so the different answers can come only from the scripted
  // outcomes.
  test::Answer first, second;
  test::invoke(service.handlers(), test::call("showMessageDialog", args), test::recording(first));
  test::invoke(service.handlers(), test::call("showMessageDialog", args), test::recording(second));
  EXPECT_EQ(first.payload, "\"Nainstalovat\"");
  EXPECT_EQ(second.payload, "\"Později\"");  // a dialog that could not be shown is a cancel
  ASSERT_EQ(dialogs->message_requests.size(), 2u);
  const auto& r = dialogs->message_requests[0];
  EXPECT_EQ(r.caption, "Velumo");
  EXPECT_EQ(r.message, "Je k dispozici nová verze.");
  // Asserted, not just expected, because the next check indexes the list.
  ASSERT_EQ(r.buttons.size(), 2u);
  EXPECT_EQ(r.buttons[0].label, "Nainstalovat");  // first, hence the default

  // A request without a message is refused while reading it, so the count of dialogs asked for
  // stays at two.
  test::Answer refused;
  test::invoke(service.handlers(), test::call("showMessageDialog", json::object()), test::recording(refused));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(dialogs->message_requests.size(), 2u);
}

}  // namespace
}  // namespace velumo::dialog
