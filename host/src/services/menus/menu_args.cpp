/*
 * Turns the handles in a call's arguments into menu objects by looking them up in the page's
 * resource table, and goes the other way in handle_of. The readers build on one another:
 * required_menu adds a kind test to required_item, and optional_menu adds a null test to
 * required_menu. Only handle_of writes to an item, by recording its handle there.
 */
#include "services/menus/menu_args.h"

#include "bridge/args.h"
#include "bridge/resource_table.h"

namespace velumo::menus {
namespace {

template <class T>
Result<std::shared_ptr<T>> object_of(const bridge::InvokeRequest& call, std::uint32_t rid) {
  // Without a table no handle can name anything, so the caller gets the invalid handle text.
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(rid));
  return call.resources->get<T>(rid);
}

}  // namespace

std::string item_name(const MenuItem& item) { return item.id.empty() ? "(no id)" : item.id; }

Result<std::shared_ptr<MenuItem>> required_item(const bridge::InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(rid, bridge::required_u32(call, key));
  return object_of<MenuItem>(call, rid);
}

Result<std::shared_ptr<MenuItem>> required_menu(const bridge::InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(item, required_item(call, key));
  if (item->kind != ItemKind::submenu) return fail("menu item `" + item_name(*item) + "` is not a menu");
  return item;
}

Result<std::shared_ptr<MenuItem>> optional_menu(const bridge::InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(value, bridge::arg_value(call, key));
  // An empty pointer counts as success, so callers must test the menu as well as the result.
  if (!value) return std::shared_ptr<MenuItem>{};
  return required_menu(call, key);
}

Result<std::vector<std::shared_ptr<MenuItem>>> optional_items(const bridge::InvokeRequest& call,
                                                             std::string_view key) {
  VELUMO_TRY(value, bridge::arg_value(call, key));
  std::vector<std::shared_ptr<MenuItem>> items;
  if (!value) return items;
  auto invalid = [&](const std::string& why) { return fail(bridge::invalid_args(key, call.operation, why)); };
  if (!value->is_array()) return invalid(invalid_type(*value, "a sequence"));
  for (const auto& entry : *value) {
    if (!entry.is_number_integer() && !entry.is_number_unsigned()) return invalid(invalid_type(entry, "u32"));
    // The JSON library counts unsigned numbers as integers too, so this picks out signed ones. It
    // must come before the unsigned read below, which would turn -1 into 18446744073709551615.
    if (entry.is_number_integer() && !entry.is_number_unsigned() && entry.get<std::int64_t>() < 0)
      return invalid("invalid value: integer `" + entry.dump() + "`, expected u32");
    // Without this test the cast below would cut 4294967296 down to handle 0.
    if (entry.get<std::uint64_t>() > 0xFFFFFFFFu) return invalid("invalid value: integer `" + entry.dump() + "`, expected u32");
    // One bad handle fails the whole list. A handle given twice yields the same item twice.
    VELUMO_TRY(item, object_of<MenuItem>(call, static_cast<std::uint32_t>(entry.get<std::uint64_t>())));
    items.push_back(std::move(item));
  }
  return items;
}

Result<std::optional<ItemIcon>> optional_icon(const bridge::InvokeRequest& call, std::string_view key) {
  VELUMO_TRY(value, bridge::arg_value(call, key));
  if (!value) return std::optional<ItemIcon>{};
  // An empty string matches neither branch and ends in the error below.
  if (value->is_string() && !value->get<std::string>().empty())
    return std::optional<ItemIcon>{ItemIcon{value->get<std::string>(), nullptr}};
  if (value->is_number_integer() || value->is_number_unsigned()) {
    // Reads the key again so that the bridge's own u32 rule and error text apply to the number.
    VELUMO_TRY(rid, bridge::required_u32(call, key));
    VELUMO_TRY(image, object_of<images::Image>(call, rid));
    return std::optional<ItemIcon>{ItemIcon{"", std::move(image)}};
  }
  return fail(bridge::invalid_args(key, call.operation, invalid_type(*value, "an image handle or an icon name")));
}

Result<std::uint32_t> handle_of(const bridge::InvokeRequest& call, const std::shared_ptr<MenuItem>& item) {
  if (!call.resources) return fail("the page has no resource table");
  if (item->rid) {
    // The recorded handle may have been closed or may name something else by now, so it is reused
    // only if the table still returns this very object.
    auto stored = call.resources->get<MenuItem>(*item->rid);
    if (stored && *stored == item) return *item->rid;
  }
  // The new handle replaces the recorded one, so later calls find this one first.
  item->rid = call.resources->add(item);
  return *item->rid;
}

}  // namespace velumo::menus
