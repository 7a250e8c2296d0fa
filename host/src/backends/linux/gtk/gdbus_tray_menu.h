#pragma once
// The menu of one tray icon, exported as com.canonical.dbusmenu at kTrayMenuPath on the
// icon's own connection. It shows the model's menu (menu_layout.h) and follows every change
// of the model with LayoutUpdated and a new revision; an "clicked" Event on an item
// activates it through the model. An icon without a menu exports an empty root, so that a
// menu set later shows in trays that read the item's Menu path only once. Main thread.
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.h"
#include "backends/linux/dbus/menu_layout.h"
#include "model/menu_model.h"

namespace velumo::platform {

inline constexpr const char* kTrayMenuPath = "/MenuBar";

class GdbusTrayMenu {
 public:
  GdbusTrayMenu(GDBusConnection* bus, menus::MenuModel& model, std::shared_ptr<menus::MenuItem> menu);
  ~GdbusTrayMenu();
  GdbusTrayMenu(const GdbusTrayMenu&) = delete;
  GdbusTrayMenu& operator=(const GdbusTrayMenu&) = delete;

  // Registers the object; the D-Bus error text when the path is taken.
  [[nodiscard]] Result<void> start();
  void set_menu(std::shared_ptr<menus::MenuItem> menu);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer data);

  // One handler per dbusmenu method, chosen by name in on_call; each answers `invocation`.
  using MethodHandler = void (GdbusTrayMenu::*)(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_property(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event_call(GVariant* parameters, GDBusMethodInvocation* invocation);
  void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);

  void changed();
  const dbus::Node& current();
  GVariant* node_variant(const dbus::Node& node, const std::vector<std::string>& names, int depth);
  GVariant* properties_variant(const dbus::Node& node, const std::vector<std::string>& names);
  GVariant* value_variant(const dbus::Value& value);
  // Activates the item; false when the id names no item.
  bool event(std::int32_t id, const char* event_id);

  GDBusConnection* bus_;
  menus::MenuModel& model_;
  std::shared_ptr<menus::MenuItem> menu_;
  std::size_t subscription_ = 0;
  guint registration_ = 0;
  std::uint32_t revision_ = 1;
  dbus::ItemIds ids_;
  std::optional<dbus::Node> layout_;
  // PNG bytes of item icons, by image; an entry whose image is gone is encoded anew.
  std::map<const images::Image*, std::pair<std::weak_ptr<const images::Image>, std::vector<std::uint8_t>>> pngs_;
};

}  // namespace velumo::platform
