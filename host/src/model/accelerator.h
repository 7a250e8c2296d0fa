#pragma once
// Menu shortcuts as a page writes them ("Ctrl+Shift+S", "CmdOrCtrl+Q", "Alt+F4", "F5",
// "Ctrl+Plus") and as GTK reads them ("<Control><Shift>s"). Pure; any thread.
//
// A text is modifiers and exactly one key joined by "+", with no spaces; names are matched
// without regard to case.
//   Modifiers: Ctrl, Control, CmdOrCtrl, CommandOrControl (all the Control key here),
//              Shift, Alt, Option, Super, Cmd, Command, Meta (the Super key).
//   Keys: a letter, a digit, F1–F24, one of the characters ` - = [ ] \ ; ' , . / and
//         Plus, Minus, Space, Tab, Enter/Return, Escape/Esc, Backspace, Delete/Del,
//         Insert, Home, End, PageUp, PageDown, Up/Down/Left/Right (also ArrowUp…).
//   "Ctrl++" is Ctrl and the "+" key, as "Ctrl+Plus" is.
// Errors, each naming the text:
//   "invalid accelerator `X`: it is empty"
//   "invalid accelerator `X`: it has no key"              ("Ctrl+", "Ctrl+Shift")
//   "invalid accelerator `X`: unknown key `K`"             ("Ctrl+SS")
//   "invalid accelerator `X`: unknown modifier `M`"        ("Foo+S")
//   "invalid accelerator `X`: modifier `M` is given twice" ("Ctrl+CmdOrCtrl+S")
//   "invalid accelerator `X`: a key without Ctrl, Alt or Super would be taken from every
//    text field of the page (only F1 to F24 may go without them)"   ("A", "Shift+A", "Space",
//    "Delete", "Escape", "Up": the window matches its accelerators before the page sees a
//    key, so such a key could no longer be typed or used to edit text in the page)
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::menus {

struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // the GDK key name: "s", "F5", "plus", "Delete", "Page_Up"

  bool operator==(const Accelerator&) const = default;
};

[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

// GTK's accelerator text: modifiers in the order Control, Shift, Alt, Super, then the key
// ("<Control><Shift>s"); what gtk_accelerator_parse reads.
[[nodiscard]] std::string gtk_accelerator(const Accelerator& accelerator);

}  // namespace velumo::menus
