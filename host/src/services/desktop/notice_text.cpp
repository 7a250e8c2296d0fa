/*
 * Turns a notify call into a notice: the kind picks a fixed summary, and the prompt passes through
 * a chain of text steps to become the body. The steps work on UTF-8 bytes, and their order
 * matters.
 */
#include "services/desktop/notice_text.h"

#include "bridge/args.h"

namespace velumo::desktop {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// UTF-8 continuation bytes look like 10xxxxxx; any other byte begins a character, so "é" (C3 A9)
// counts once.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// U+202A-U+202E (embeddings, overrides, their end) and U+2066-U+2069 (isolates): E2 80 AA-AE
// and E2 81 A6-A9 in UTF-8.
bool bidi_control_at(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] != '\xE2') return false;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

std::string without_bidi_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bidi_control_at(text, i)) {
      // Skips two bytes here and the third through the loop's ++i.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string collapsed(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (is_space(c)) {
      // Leading whitespace sets no gap, and a trailing gap is never written out: "  a \n b "
      // becomes "a b".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// The first kNoticeBodyChars characters (UTF-8), ending after a whole word when the text
// is longer and a word ends in the second half; a single long word is cut mid-word.
std::string shortened(const std::string& text) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!starts_character(text[i])) continue;
    // Tested before counting, so `cut` lands where character 61 starts; a text of exactly 60
    // characters is returned whole.
    if (chars == kNoticeBodyChars) {
      cut = i;
      break;
    }
    ++chars;
  }
  if (cut == text.size()) return text;
  std::size_t end = cut;
  if (text[cut] != ' ') {
    const std::size_t space = text.rfind(' ', cut);
    // Both are byte offsets. With cut at 60, a space at 45 ends the text there, while one at 20 is
    // passed over and the word is cut.
    if (space != std::string::npos && space >= cut / 2) end = space;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end) + "…";
}

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string notice_body(std::string_view prompt) {
  // Controls go first, so spaces on both sides of one still merge. Escaping comes last, so the cut
  // cannot split "&amp;" and an escaped character counts as one.
  return escaped(shortened(collapsed(without_bidi_controls(prompt))));
}

Result<platform::Notice> read_notice(const bridge::InvokeRequest& call) {
  VELUMO_TRY(kind, bridge::required_string(call, "kind"));
  VELUMO_TRY(prompt, bridge::required_string(call, "prompt"));
  std::string summary;
  if (kind == "ready") summary = "Obrázek je hotový";
  else if (kind == "failed") summary = "Generování selhalo";
  else return fail(bridge::invalid_args("kind", "notify", "expected `ready` or `failed`"));
  return platform::Notice{std::move(summary), notice_body(prompt)};
}

}  // namespace velumo::desktop
