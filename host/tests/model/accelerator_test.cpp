// Menu shortcut texts: parsed strictly, rendered as GTK accelerator strings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/accelerator.h"

namespace velumo::menus {
namespace {

// Sends each text through parse_accelerator and its result through gtk_accelerator, so the tables
// pin the two together: accepted texts by the GTK string they end as, refused ones by the full
// error message. Modifiers may come in either order and in any of the listed spellings, but render
// in one fixed order, as `Shift+Ctrl+S` gives `<Control><Shift>s`.
TEST(AcceleratorParse, RendersGtkText) {
  struct Case {
    std::string text, gtk;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Shift+S", "<Control><Shift>s"},
      {"Shift+Ctrl+S", "<Control><Shift>s"},  // one order out
      {"CmdOrCtrl+Q", "<Control>q"},
      {"commandorcontrol+q", "<Control>q"},
      {"Alt+F4", "<Alt>F4"},
      {"F5", "F5"},
      {"f24", "F24"},
      {"Shift+F10", "<Shift>F10"},
      {"Alt+A", "<Alt>a"},
      {"Super+Space", "<Super>space"},
      {"Ctrl+Shift+Delete", "<Control><Shift>Delete"},
      {"Alt+Esc", "<Alt>Escape"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Cmd+Option+PageDown", "<Alt><Super>Page_Down"},
      {"Super+ArrowLeft", "<Super>Left"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+1", "<Control>1"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // Stops the test before an error result is dereferenced below; the message reads error() only
    // when this check fails.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(gtk_accelerator(*parsed), c.gtk) << c.text;
  }
}

TEST(AcceleratorParse, BadTextsNameTheText) {
  struct Case {
    std::string text, why;
  };
  // Parts before the last are read as modifiers, so `S+Ctrl` complains about `S`, not about a
  // missing key. A plus is a key only at the very end: `Ctrl++` is accepted above, while `Ctrl++S`
  // leaves an empty part. Spaces are not trimmed, and two spellings of one modifier count as a
  // repeat, named by the second spelling.
  const std::vector<Case> cases = {
      {"", "it is empty"},
      {"Ctrl+", "it has no key"},
      {"Ctrl+Shift", "it has no key"},
      {"Shift", "it has no key"},
      {"Foo+S", "unknown modifier `Foo`"},
      {"S+Ctrl", "unknown modifier `S`"},
      {"Ctrl+SS", "unknown key `SS`"},
      {"Ctrl+F25", "unknown key `F25`"},
      {"Ctrl+F05", "unknown key `F05`"},
      {"Ctrl+š", "unknown key `š`"},
      {"Ctrl + S", "unknown modifier `Ctrl `"},
      {"Ctrl+Ctrl+S", "modifier `Ctrl` is given twice"},
      {"Ctrl+CmdOrCtrl+S", "modifier `CmdOrCtrl` is given twice"},
      {"Ctrl++S", "it has an empty part"},
      {"+S", "it has an empty part"},
      {"Ctrl+++", "it has an empty part"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // The streamed text dereferences the result only when parsing wrongly succeeded, so a value is
    // there to render.
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << gtk_accelerator(*parsed);
    EXPECT_EQ(parsed.error().message, "invalid accelerator `" + c.text + "`: " + c.why);
  }
}

// The window's accelerators come before the page: a key that types or edits text, with no
// Ctrl, Alt or Super beside it, would be taken from every text field of the page. Only the
// function keys may go without them.
TEST(AcceleratorParse, KeysTextFieldsNeedAreRefusedWithoutCtrlAltOrSuper) {
  const std::string why =
      "a key without Ctrl, Alt or Super would be taken from every text field of the page "
      "(only F1 to F24 may go without them)";
  // Shift alone does not lift the refusal. A lone `+` must get this message too, which shows it is
  // read as the plus key and not as empty parts.
  for (const std::string text : {"A", "a", "Shift+A", "7", "Shift+1", "Space", "Shift+Space", "+", "Plus", "-",
                                 "/", "Shift+/", "`", "Tab", "Shift+Tab", "Enter", "Return", "Esc", "Escape",
                                 "Backspace", "Delete", "Shift+Delete", "Insert", "Shift+Insert", "Home", "End",
                                 "PageUp", "PageDown", "Up", "ArrowLeft", "Shift+Right"}) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.has_value()) << text << " gave " << gtk_accelerator(*parsed);
    EXPECT_EQ(parsed.error().message, "invalid accelerator `" + text + "`: " + why);
  }
}

}  // namespace
}  // namespace velumo::menus
