#pragma once
// Reading menu handles and icons from a call's arguments, for the menu and tray
// operations. Main thread (the menus live there).
//
// Errors besides the bridge's argument texts (bridge/args.h):
//   "The resource id N is invalid."   a handle that is unknown or names another kind of
//                                     object (an image given as a menu, say)
//   "menu item `<id>` is not a menu"  an item handle where a menu is wanted
//   "invalid args `icon` for command `X`: invalid type: boolean `true`, expected an image
//    handle or an icon name"
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.h"
#include "core/result.h"
#include "model/menu_model.h"

namespace velumo::menus {

// How errors name an item: its id, or "(no id)" for a separator of the default menu.
[[nodiscard]] std::string item_name(const MenuItem& item);

// The item (a menu is an item too) whose handle `key` holds.
[[nodiscard]] Result<std::shared_ptr<MenuItem>> required_item(const bridge::InvokeRequest& call, std::string_view key);
// The same, and it must be a menu.
[[nodiscard]] Result<std::shared_ptr<MenuItem>> required_menu(const bridge::InvokeRequest& call, std::string_view key);
// A menu handle, or nullopt for a missing key or null.
[[nodiscard]] Result<std::shared_ptr<MenuItem>> optional_menu(const bridge::InvokeRequest& call, std::string_view key);

// A list of item handles (a menu's initial items); empty for a missing key or null.
[[nodiscard]] Result<std::vector<std::shared_ptr<MenuItem>>> optional_items(const bridge::InvokeRequest& call,
                                                                            std::string_view key);

// An icon: an image handle (u32) or a theme icon name (non-empty text); nullopt for a
// missing key or null.
[[nodiscard]] Result<std::optional<ItemIcon>> optional_icon(const bridge::InvokeRequest& call, std::string_view key);

// The page's handle for `item`: the one handed out before while it still names this item,
// else a new one.
[[nodiscard]] Result<std::uint32_t> handle_of(const bridge::InvokeRequest& call, const std::shared_ptr<MenuItem>& item);

}  // namespace velumo::menus
