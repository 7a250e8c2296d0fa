/*
 * Counts what showing a menu would cost and gives up at the first entry over a limit.
 * check_view_budget walks the tree with its own stack and spends one ViewBudget, whose flags stay
 * set once raised and pick the error text.
 */
#include "model/menu_budget.h"

#include <string>
#include <utility>
#include <vector>

namespace velumo::menus {

bool ViewBudget::take(std::string_view text) {
  if (exhausted()) return false;
  if (entries_ + 1 > kMaxViewEntries) over_entries_ = true;
  // text_bytes_ stays at or below the limit, so the subtraction cannot wrap: with 262000 bytes
  // taken, 144 more still fit and 145 do not.
  if (text.size() > kMaxViewTextBytes - text_bytes_) over_text_ = true;
  if (exhausted()) return false;
  ++entries_;
  text_bytes_ += text.size();
  return true;
}

Result<void> check_view_budget(const MenuItem& menu, std::string_view name_text) {
  ViewBudget budget;
  // (menu, its depth): the root's entries are at depth 0, as the views fill it.
  std::vector<std::pair<const MenuItem*, int>> pending{{&menu, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    for (const auto& child : current->children) {
      if (!budget.take(child->text)) {
        const std::string name(name_text);
        if (budget.over_entries())
          return fail("menu `" + name + "` is too large to show: more than " + std::to_string(kMaxViewEntries) +
                      " entries (a submenu counts again at every place it sits)");
        return fail("menu `" + name + "` is too large to show: more than " + std::to_string(kMaxViewTextBytes) +
                    " bytes of item text");
      }
      // A shared submenu is pushed again for each place it sits, hence no set of visited menus.
      // Entries at depth 15 are the deepest counted, since 15 + 1 < 16 is false.
      if (child->kind == ItemKind::submenu && depth + 1 < kMaxDepth) pending.emplace_back(child.get(), depth + 1);
    }
  }
  return {};
}

Result<void> check_item_text(std::string_view text) {
  if (text.size() > kMaxItemTextBytes)
    return fail("menu item text is too long: at most " + std::to_string(kMaxItemTextBytes) + " bytes, got " +
                std::to_string(text.size()));
  return {};
}

}  // namespace velumo::menus
