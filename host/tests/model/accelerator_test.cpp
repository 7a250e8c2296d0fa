// Menu shortcut texts: parsed strictly, rendered as GTK accelerator strings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/accelerator.h"

namespace velumo::menus {
namespace {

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
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl++", "<Control>plus"},
      {"+", "plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Shift+Delete", "<Shift>Delete"},
      {"Cmd+Option+PageDown", "<Alt><Super>Page_Down"},
      {"Super+ArrowLeft", "<Super>Left"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+1", "<Control>1"},
      {"Esc", "Escape"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(gtk_accelerator(*parsed), c.gtk) << c.text;
  }
}

TEST(AcceleratorParse, BadTextsNameTheText) {
  struct Case {
    std::string text, why;
  };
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
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << gtk_accelerator(*parsed);
    EXPECT_EQ(parsed.error().message, "invalid accelerator `" + c.text + "`: " + c.why);
  }
}

}  // namespace
}  // namespace velumo::menus
