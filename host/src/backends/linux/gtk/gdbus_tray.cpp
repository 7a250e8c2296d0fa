// The tray port over D-Bus: each icon is an org.kde.StatusNotifierItem on a session-bus
// connection of its own (so that every icon has the conventional paths /StatusNotifierItem
// and /MenuBar), owning the name org.kde.StatusNotifierItem-<pid>-<n> and registered with
// org.kde.StatusNotifierWatcher whenever a watcher is on the bus: at once, and again each
// time one appears (a tray host started later, or restarted). No connection is made before
// the first icon. Removing an icon closes its connection, which takes it off every tray.
// The title and the tooltip go out markup-escaped (g_markup_escape_text): the protocol lets
// a tooltip hold markup and some hosts read the title so too, and the page's texts must
// show as typed, never as markup (links, images) a host would obey.
#include <gio/gio.h>
#include <unistd.h>

#include <string>

#include "core/window_icon.h"
#include "backends/linux/dbus/icon_pixels.h"
#include "backends/linux/gtk/gdbus_tray_menu.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "ports/tray.h"

namespace velumo::platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// `text` as markup that shows it as typed: & < > ' " as entities.
std::string markup_escaped(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);  // lives as long as the process
  return node->interfaces[0];
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* pixmaps_of(const images::Image& image) {
  const dbus::ArgbPixmap pixmap = dbus::argb_pixmap(image);
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
  GVariant* one = g_variant_new("(ii@ay)", pixmap.width, pixmap.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// The program's own 32×32 window icon, built into it: an icon without one shows it, whether
// or not the package (and its theme icon) is installed.
GVariant* window_icon_pixmaps() {
  const auto rgba = window_icon_rgba();
  return pixmaps_of(images::Image{32, 32, std::vector<std::uint8_t>(rgba.begin(), rgba.end())});
}

bool same_icon(const std::optional<menus::ItemIcon>& a, const std::optional<menus::ItemIcon>& b) {
  if (!a || !b) return !a && !b;
  return a->name == b->name && a->image == b->image;
}

std::string error_text(GError*& error, const char* otherwise) {
  std::string text = error ? error->message : otherwise;
  g_clear_error(&error);
  return text;
}

class GdbusTrayIcon : public TrayIcon {
 public:
  GdbusTrayIcon(menus::MenuModel& model, std::string name, TrayIconState state, std::function<void(TrayClick)> on_click)
      : model_(model),
        name_(std::move(name)),
        state_(std::move(state)),
        on_click_(std::move(on_click)),
        cancellable_(g_cancellable_new()) {
    refresh_pixmaps();
  }

  ~GdbusTrayIcon() override {
    g_cancellable_cancel(cancellable_);
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    menu_.reset();
    if (bus_ != nullptr) {
      // The bus drops our name with the connection, and every tray its icon.
      g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (pixmaps_ != nullptr) g_variant_unref(pixmaps_);
    g_object_unref(cancellable_);
  }

  // Connects, exports the item and its menu, then owns the name and watches for a watcher.
  Result<void> start() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) return fail("the session bus could not be reached: " + error_text(error, "no address"));
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (bus_ == nullptr) return fail("the session bus could not be reached: " + error_text(error, "no connection"));
    static const GDBusInterfaceVTable vtable{&GdbusTrayIcon::on_call, &GdbusTrayIcon::on_get, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, item_interface_info(), &vtable, this, nullptr, &error);
    if (registration_ == 0) return fail(error_text(error, "the tray icon could not be exported"));
    menu_ = std::make_unique<GdbusTrayMenu>(bus_, model_, state_.menu);
    VELUMO_TRY_VOID(menu_->start());
    owner_ = g_bus_own_name_on_connection(bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, &GdbusTrayIcon::on_owned,
                                          nullptr, this, nullptr);
    watch_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, &GdbusTrayIcon::on_watcher,
                                            &GdbusTrayIcon::on_no_watcher, this, nullptr);
    return {};
  }

  void update(const TrayIconState& state) override {
    const TrayIconState before = std::exchange(state_, state);
    if (before.title != state_.title) emit("NewTitle", nullptr);
    if (!same_icon(before.icon, state_.icon)) {
      refresh_pixmaps();
      emit("NewIcon", nullptr);
    }
    if (before.tooltip != state_.tooltip) emit("NewToolTip", nullptr);
    if (before.visible != state_.visible) emit("NewStatus", g_variant_new("(s)", status()));
    menu_->set_menu(state_.menu);
  }

 private:
  const char* status() const { return state_.visible ? "Active" : "Passive"; }

  void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, parameters, nullptr);
  }

  void refresh_pixmaps() {
    if (pixmaps_ != nullptr) g_variant_unref(pixmaps_);
    if (!state_.icon)
      pixmaps_ = g_variant_ref_sink(window_icon_pixmaps());
    else
      pixmaps_ = g_variant_ref_sink(state_.icon->image ? pixmaps_of(*state_.icon->image) : empty_pixmaps());
  }

  std::string icon_name() const {
    if (!state_.icon) return {};  // the window icon's pixels instead
    return state_.icon->image ? std::string() : state_.icon->name;
  }

  // Registration needs both our name and a watcher; whichever comes second sends it. A
  // failed registration changes nothing here: the next watcher to appear is asked again.
  void register_with_watcher() {
    if (!owned_ || !watcher_) return;
    g_dbus_connection_call(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           nullptr, nullptr);
  }

  static void on_owned(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<GdbusTrayIcon*>(data);
    self->owned_ = true;
    self->register_with_watcher();
  }

  static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<GdbusTrayIcon*>(data);
    self->watcher_ = true;
    self->register_with_watcher();
  }

  static void on_no_watcher(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<GdbusTrayIcon*>(data)->watcher_ = false;
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<GdbusTrayIcon*>(data);
    const bool primary = g_strcmp0(method, "Activate") == 0;
    if (primary || g_strcmp0(method, "SecondaryActivate") == 0) {
      TrayClick click;
      click.kind = primary ? TrayClick::Kind::primary : TrayClick::Kind::secondary;
      g_variant_get(parameters, "(ii)", &click.x, &click.y);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (self->on_click_) self->on_click_(click);
      return;
    }
    // ContextMenu: trays that can show the exported menu do so themselves; Scroll means
    // nothing to this program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer data) {
    auto* self = static_cast<GdbusTrayIcon*>(data);
    const TrayIconState& state = self->state_;
    const std::string_view property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(state.id.c_str());
    if (property == "Title") return g_variant_new_string(markup_escaped(state.title).c_str());
    if (property == "Status") return g_variant_new_string(self->status());
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconName") return g_variant_new_string(self->icon_name().c_str());
    if (property == "IconPixmap") return g_variant_ref(self->pixmaps_);
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
    if (property == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), markup_escaped(state.tooltip).c_str(), "");
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(kTrayMenuPath);
    return g_variant_new_string("");  // IconThemePath, OverlayIconName, AttentionIconName, AttentionMovieName
  }

  menus::MenuModel& model_;
  std::string name_;
  TrayIconState state_;
  std::function<void(TrayClick)> on_click_;
  GCancellable* cancellable_;
  GVariant* pixmaps_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  guint watch_ = 0;
  bool owned_ = false;
  bool watcher_ = false;
  std::unique_ptr<GdbusTrayMenu> menu_;
};

class GdbusSystemTray : public SystemTray {
 public:
  explicit GdbusSystemTray(menus::MenuModel& model) : model_(model) {}

  Result<std::unique_ptr<TrayIcon>> add(const TrayIconState& state, std::function<void(TrayClick)> on_click) override {
    std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    auto icon = std::make_unique<GdbusTrayIcon>(model_, std::move(name), state, std::move(on_click));
    VELUMO_TRY_VOID(icon->start());
    return std::unique_ptr<TrayIcon>(std::move(icon));
  }

 private:
  menus::MenuModel& model_;
  unsigned count_ = 0;
};

}  // namespace

std::unique_ptr<SystemTray> make_gdbus_tray(menus::MenuModel& model) {
  return std::make_unique<GdbusSystemTray>(model);
}

}  // namespace velumo::platform
