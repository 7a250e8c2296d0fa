#pragma once
// How much of a menu any one view builds: the window's menu bar, a popup, a tray's
// exported layout. A view builds an entry for every place an item sits (a submenu shared
// twice in each of 16 nested menus is 2^16 entries), and toolkits lay out every label in
// full, so a page could hold the main thread for minutes and take gigabytes with one call.
// Each view therefore stops at kMaxViewEntries entries or kMaxViewTextBytes of item text,
// counted the way the views build (depth first, submenus below kMaxDepth empty). The
// operations that show a menu refuse one over the budget (check_view_budget); a menu that
// grows past it while shown is cut, and the GTK view marks the cut with an insensitive "…".
// Main thread (it reads the menu model); pure.
//
// Error texts:
//   "menu `<id>` is too large to show: more than 4096 entries (a submenu counts again at every place it sits)"
//   "menu `<id>` is too large to show: more than 262144 bytes of item text"
//   "menu item text is too long: at most 4096 bytes, got <n>"
#include <cstddef>
#include <string_view>

#include "core/result.h"
#include "model/menu_model.h"

namespace velumo::menus {

inline constexpr std::size_t kMaxViewEntries = 4096;
inline constexpr std::size_t kMaxViewTextBytes = std::size_t{256} << 10;
inline constexpr std::size_t kMaxItemTextBytes = 4096;

// The running count of one view as it is built.
class ViewBudget {
 public:
  // Takes one entry with this text; false (and nothing taken) once it would go over.
  [[nodiscard]] bool take(std::string_view text);
  [[nodiscard]] bool exhausted() const { return over_entries_ || over_text_; }
  [[nodiscard]] bool over_entries() const { return over_entries_; }

 private:
  std::size_t entries_ = 0;
  std::size_t text_bytes_ = 0;
  bool over_entries_ = false;
  bool over_text_ = false;
};

// Whether every view can show `menu` whole; stops counting at the first entry over.
// `name` names the menu in the error.
[[nodiscard]] Result<void> check_view_budget(const MenuItem& menu, std::string_view name);

// A label the page gives an item (menuNew, menuItemNew, menuItemSetText).
[[nodiscard]] Result<void> check_item_text(std::string_view text);

}  // namespace velumo::menus
