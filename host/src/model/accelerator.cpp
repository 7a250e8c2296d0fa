/*
 * Converts shortcut text to an Accelerator and then to GTK's notation. Parsing splits the text at
 * "+", sets one flag for each token before the last, and looks the last one up as a key. Each
 * successful path ends in the check that rejects keys the page needs for typing, so a new early
 * return must pass through it too.
 */
#include "model/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace velumo::menus {
namespace {

// The casts matter: tolower is undefined for negative char values, which non-ASCII bytes can be.
bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Named keys and single characters → GDK key names.
constexpr auto kNamedKeys = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"Plus", "plus"},         {"+", "plus"},           {"Minus", "minus"},        {"-", "minus"},
    {"Space", "space"},       {"Tab", "Tab"},          {"Enter", "Return"},       {"Return", "Return"},
    {"Escape", "Escape"},     {"Esc", "Escape"},       {"Backspace", "BackSpace"}, {"Delete", "Delete"},
    {"Del", "Delete"},        {"Insert", "Insert"},    {"Home", "Home"},          {"End", "End"},
    {"PageUp", "Page_Up"},    {"PageDown", "Page_Down"}, {"Up", "Up"},            {"Down", "Down"},
    {"Left", "Left"},         {"Right", "Right"},      {"ArrowUp", "Up"},         {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},    {"ArrowRight", "Right"}, {"`", "grave"},            {"=", "equal"},
    {"[", "bracketleft"},     {"]", "bracketright"},   {"\\", "backslash"},       {";", "semicolon"},
    {"'", "apostrophe"},      {",", "comma"},          {".", "period"},           {"/", "slash"},
});

std::optional<std::string> key_name(std::string_view token) {
  // Letters come out in lower case, so "Ctrl+S" gives "s" and never implies Shift. A lone "F" is
  // taken here as a letter.
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(token[0]))));
  for (const auto& [name, gdk] : kNamedKeys)
    if (same(token, name)) return std::string(gdk);
  // F1 … F24
  if (token.size() >= 2 && token.size() <= 3 && (token[0] == 'F' || token[0] == 'f') &&
      std::all_of(token.begin() + 1, token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      token[1] != '0') {
    // At most two digits get this far, so stoi cannot overflow. "F05" fails the leading-zero test,
    // and "F25" falls through to no key.
    const int n = std::stoi(std::string(token.substr(1)));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return std::nullopt;
}

// Returns a pointer into `a`, so the caller can test the flag before setting it. Aliases share one
// flag, which is why "Ctrl+CmdOrCtrl+S" counts as a repeat.
bool* modifier_flag(Accelerator& a, std::string_view token) {
  for (auto name : {"Ctrl", "Control", "CmdOrCtrl", "CommandOrControl"})
    if (same(token, name)) return &a.control;
  if (same(token, "Shift")) return &a.shift;
  for (auto name : {"Alt", "Option"})
    if (same(token, name)) return &a.alt;
  for (auto name : {"Super", "Cmd", "Command", "Meta"})
    if (same(token, name)) return &a.super;
  return nullptr;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto error = [&](const std::string& why) { return fail("invalid accelerator `" + std::string(text) + "`: " + why); };
  // The window's accelerators are matched before the page sees a key: without Ctrl, Alt or
  // Super, a key that types or edits text would never reach a text field of the page.
  auto usable = [&](Accelerator a) -> Result<Accelerator> {
    // Letter keys are lower case and no name in kNamedKeys maps to one starting with "F", so this
    // matches function keys alone. A new GDK name with that initial would slip past the check.
    const bool function_key = a.key.size() >= 2 && a.key[0] == 'F';  // "F1" … "F24"
    if (!a.control && !a.alt && !a.super && !function_key)
      return error("a key without Ctrl, Alt or Super would be taken from every text field of the page "
                   "(only F1 to F24 may go without them)");
    return a;
  };
  if (text.empty()) return error("it is empty");
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  // A trailing "++" is the "+" key after the last modifier.
  bool plus_key = false;
  // "Ctrl++" leaves "Ctrl" here, and the "+" token is added back after the split. A bare "++"
  // leaves an empty first token and fails as an empty part.
  if (rest.size() >= 2 && rest.ends_with("++")) {
    plus_key = true;
    rest.remove_suffix(2);
  } else if (rest == "+") {
    return usable(Accelerator{.key = "plus"});
  }
  std::size_t start = 0;
  // The `<=` keeps a trailing empty token: for "Ctrl+", start reaches 5, the size, and "" is
  // pushed, which later reports a missing key. It also means tokens is never empty when back() is
  // called.
  while (start <= rest.size()) {
    auto end = rest.find('+', start);
    if (end == std::string_view::npos) end = rest.size();
    tokens.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  if (plus_key) tokens.push_back("+");

  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    bool* flag = modifier_flag(accelerator, tokens[i]);
    if (!flag) {
      if (tokens[i].empty()) return error("it has an empty part");
      return error("unknown modifier `" + std::string(tokens[i]) + "`");
    }
    if (*flag) return error("modifier `" + std::string(tokens[i]) + "` is given twice");
    *flag = true;
  }
  const auto last = tokens.back();
  if (last.empty()) return error("it has no key");
  // A scratch value, so testing whether the last token is a modifier, as in "Ctrl+Shift", leaves
  // the real result alone.
  Accelerator probe;
  if (modifier_flag(probe, last)) return error("it has no key");
  auto key = key_name(last);
  if (!key) return error("unknown key `" + std::string(last) + "`");
  accelerator.key = *key;
  return usable(std::move(accelerator));
}

std::string gtk_accelerator(const Accelerator& a) {
  std::string out;
  if (a.control) out += "<Control>";
  if (a.shift) out += "<Shift>";
  if (a.alt) out += "<Alt>";
  if (a.super) out += "<Super>";
  return out + a.key;
}

}  // namespace velumo::menus
