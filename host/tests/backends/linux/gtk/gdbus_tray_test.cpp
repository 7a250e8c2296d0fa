// The tray adapter on a private session bus (GTestDBus), seen by a second connection as a
// tray host sees it: registration with a watcher that comes late or comes back, the
// exported menu's layout and its clicks through the menu model, and the name leaving the
// bus with the icon. The adapter answers on this thread's main context, so every call of
// the "host" is made asynchronously and the context iterated until its reply.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/window_icon.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "ports/tray.h"

namespace velumo::platform {
namespace {

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Iterates the main context until `done` or `seconds` have passed.
template <class Done>
bool spin_until(Done&& done, double seconds = 5) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return done();
}

class TrayOnBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // sets DBUS_SESSION_BUS_ADDRESS for the adapter
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  void SetUp() override {
    host = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    subscription = g_dbus_connection_signal_subscribe(host, nullptr, "com.canonical.dbusmenu", "LayoutUpdated", nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &TrayOnBus::on_layout_updated, this, nullptr);
  }
  void TearDown() override {
    tray.reset();
    g_dbus_connection_signal_unsubscribe(host, subscription);
    g_dbus_connection_close_sync(host, nullptr, nullptr);
    g_object_unref(host);
    spin_until([] { return false; }, 0.2);  // lets the adapter's connections close
  }

  // Owns the watcher name on the host connection; registrations collect in `registered`.
  void own_watcher() {
    static const GDBusInterfaceVTable vtable{&TrayOnBus::on_register, nullptr, nullptr, {}};
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    watcher_object = g_dbus_connection_register_object(host, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }
  void drop_watcher() {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
    if (reply) g_variant_unref(reply);
    g_dbus_connection_unregister_object(host, watcher_object);
  }

  // A method call as the host makes it; null with `error` set when it fails.
  GVariant* call(const char* service, const char* path, const char* interface, const char* method, GVariant* args) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
      std::string error;
    } pending;
    g_dbus_connection_call(
        host, service, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* failure = nullptr;
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure) p->error = failure->message;
          g_clear_error(&failure);
          p->done = true;
        },
        &pending);
    spin_until([&] { return pending.done; });
    error = pending.error;
    return pending.reply;
  }
  GVariant* menu_call(const char* method, GVariant* args) {
    return call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu", method, args);
  }
  bool has_owner(const std::string& name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply, "(b)", &owned), g_variant_unref(reply);
    return owned;
  }

  static void on_register(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                          GDBusMethodInvocation* invocation, gpointer data) {
    const gchar* name = nullptr;
    g_variant_get(params, "(&s)", &name);
    static_cast<TrayOnBus*>(data)->registered.emplace_back(name);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static void on_layout_updated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                gpointer data) {
    ++static_cast<TrayOnBus*>(data)->layout_updates;
  }

  static inline GTestDBus* bus_ = nullptr;
  GDBusConnection* host = nullptr;
  guint watcher_object = 0;
  guint subscription = 0;
  std::vector<std::string> registered;
  int layout_updates = 0;
  std::string error;
  std::string service;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  menus::MenuModel model{[this](std::string_view event, const nlohmann::json& payload) {
    events.emplace_back(event, payload);
  }};
  std::unique_ptr<SystemTray> system = make_gdbus_tray(model);
  std::unique_ptr<TrayIcon> tray;
};

TEST_F(TrayOnBus, RegistersWithAWatcherThatComesLateAndAgainWhenItComesBack) {
  auto added = system->add(TrayIconState{"t", std::nullopt, "", "", true, nullptr}, nullptr);
  ASSERT_TRUE(added) << added.error().message;
  tray = std::move(*added);
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  ASSERT_TRUE(spin_until([&] { return has_owner(name); }));
  EXPECT_TRUE(registered.empty());

  own_watcher();
  ASSERT_TRUE(spin_until([&] { return registered.size() == 1; }));
  EXPECT_EQ(registered[0], name);

  drop_watcher();
  own_watcher();
  ASSERT_TRUE(spin_until([&] { return registered.size() == 2; })) << "registered again with the new watcher";
  EXPECT_EQ(registered[1], name);

  tray.reset();
  EXPECT_TRUE(spin_until([&] { return !has_owner(name); })) << "the removed icon's name leaves the bus";
  drop_watcher();
}

// An icon made without `icon` shows the program's own window icon as pixels (A, R, G, B),
// not a theme name that exists only once the package is installed.
TEST_F(TrayOnBus, AnIconWithoutImageShowsTheWindowIconPixels) {
  auto added = system->add(TrayIconState{"t", std::nullopt, "", "", true, nullptr}, nullptr);
  ASSERT_TRUE(added) << added.error().message;
  tray = std::move(*added);
  service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  ASSERT_TRUE(spin_until([&] { return has_owner(service); }));
  auto property = [&](const char* name) {
    GVariant* reply = call(service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    EXPECT_NE(reply, nullptr) << error;
    GVariant* value = nullptr;
    if (reply) g_variant_get(reply, "(v)", &value), g_variant_unref(reply);
    return value;
  };

  GVariant* name = property("IconName");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(g_variant_get_string(name, nullptr), "");
  g_variant_unref(name);

  GVariant* pixmaps = property("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1U);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  const auto rgba = window_icon_rgba();
  ASSERT_EQ(size, rgba.size());
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    expected.insert(expected.end(), {rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]});
  EXPECT_EQ(std::vector<std::uint8_t>(argb, argb + size), expected);
  EXPECT_NE(expected, std::vector<std::uint8_t>(expected.size(), 0)) << "the icon has visible pixels";
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
}

// Tray hosts may read the title and the tooltip as markup (the tooltip's text is markup by
// the protocol, some hosts guess for the title): the page's texts reach them escaped, as
// set and after a change, so they show as typed and no markup of the page's is obeyed.
TEST_F(TrayOnBus, TitleAndTooltipReachTheHostEscaped) {
  auto added = system->add(TrayIconState{"t", std::nullopt, "<b>tip</b> & <a href='x'>", "<i>T</i>\"", true, nullptr},
                           nullptr);
  ASSERT_TRUE(added) << added.error().message;
  tray = std::move(*added);
  service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  ASSERT_TRUE(spin_until([&] { return has_owner(service); }));
  auto texts = [&] {
    std::vector<std::string> out;
    for (const char* name : {"Title", "ToolTip"}) {
      GVariant* reply = call(service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
      EXPECT_NE(reply, nullptr) << error;
      if (!reply) return out;
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        out.emplace_back(g_variant_get_string(value, nullptr));
      } else {
        const gchar *icon = nullptr, *title = nullptr, *text = nullptr;
        g_variant_get(value, "(&s@a(iiay)&s&s)", &icon, nullptr, &title, &text);
        out.emplace_back(std::string(title) + "|" + text);
      }
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"&lt;i&gt;T&lt;/i&gt;&quot;",
                                               "&lt;b&gt;tip&lt;/b&gt; &amp; &lt;a href=&apos;x&apos;&gt;|"}));
  tray->update(TrayIconState{"t", std::nullopt, "1 < 2", "a&b", true, nullptr});
  EXPECT_EQ(texts(), (std::vector<std::string>{"a&amp;b", "1 &lt; 2|"}));
}

// Every icon holds a session-bus connection of its own; removing the icon closes it. After
// the first icons (GLib's own threads and wake-up descriptors are made once) making and
// removing icons leaves the process with no more open descriptors than before.
TEST_F(TrayOnBus, MakingAndRemovingIconsLeavesNoDescriptorOpen) {
  own_watcher();
  auto open_descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  auto cycle = [&](int icons) {
    for (int i = 0; i < icons; ++i) {
      auto added = system->add(TrayIconState{"t", std::nullopt, "tip", "title", true, nullptr}, nullptr);
      ASSERT_TRUE(added) << added.error().message;
      const std::size_t before = registered.size();
      ASSERT_TRUE(spin_until([&] { return registered.size() > before; })) << "icon " << i << " registered";
      added->reset();
      spin_until([] { return false; }, 0.01);
    }
    spin_until([] { return false; }, 0.3);  // the connections' last messages and their close
  };
  cycle(10);
  const std::size_t before = open_descriptors();
  cycle(100);
  EXPECT_EQ(open_descriptors(), before);
  drop_watcher();
}

TEST_F(TrayOnBus, TheMenuLaysOutTheModelAndItsClicksGoThroughIt) {
  auto dark = menus::make_item(menus::ItemKind::check, "dark", "_Tmavý");
  auto quit = menus::make_item(menus::ItemKind::normal, "quit", "_Konec");
  auto more = menus::make_item(menus::ItemKind::submenu, "more", "Více");
  more->children = {menus::make_item(menus::ItemKind::normal, "x", "X")};
  auto menu = menus::make_item(menus::ItemKind::submenu, "", "");
  menu->children = {dark, quit, more};
  auto added = system->add(TrayIconState{"t", std::nullopt, "", "", true, menu}, nullptr);
  ASSERT_TRUE(added) << added.error().message;
  tray = std::move(*added);
  service = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  ASSERT_TRUE(spin_until([&] { return has_owner(service); }));

  auto layout = [&](int parent, int depth) {
    GVariant* reply = menu_call("GetLayout", g_variant_new("(ii@as)", parent, depth, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) return "error: " + error;
    gchar* printed = g_variant_print(reply, FALSE);
    std::string text = printed;
    g_free(printed);
    g_variant_unref(reply);
    return text;
  };
  const std::string before = layout(0, -1);
  EXPECT_NE(before.find("'label': <'_Tmavý'>, 'toggle-state': <0>, 'toggle-type': <'checkmark'>"), std::string::npos)
      << before;
  EXPECT_NE(before.find("<(4, {'label': <'X'>}, @av [])>"), std::string::npos) << before;

  // Ids as the layout gave them: 1 dark, 2 quit, 3 more, 4 x.
  const int updates = layout_updates;
  GVariant* clicked = menu_call("Event", g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(clicked, nullptr) << error;
  g_variant_unref(clicked);
  clicked = menu_call("Event", g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(clicked, nullptr) << error;
  g_variant_unref(clicked);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].second, (nlohmann::json{{"id", "dark"}, {"checked", true}}));
  EXPECT_EQ(events[1].second, (nlohmann::json{{"id", "quit"}}));
  EXPECT_TRUE(dark->checked);
  EXPECT_TRUE(spin_until([&] { return layout_updates > updates; })) << "the toggle announced";
  EXPECT_NE(layout(0, -1).find("'toggle-state': <1>"), std::string::npos);

  EXPECT_EQ(layout(3, 0), "(2, (3, {'children-display': <'submenu'>, 'label': <'Více'>}, []))")
      << "a part of the layout, as deep as asked, at the current revision";
  EXPECT_EQ(layout(99, -1), "error: GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: unknown menu item id 99");
  EXPECT_EQ(menu_call("Event", g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u)), nullptr);
  EXPECT_EQ(events.size(), 2U);

  // A new menu replaces the layout.
  auto other = menus::make_item(menus::ItemKind::submenu, "", "");
  tray->update(TrayIconState{"t", std::nullopt, "", "", true, other});
  EXPECT_NE(layout(0, -1).find("[]"), std::string::npos);
}

}  // namespace
}  // namespace velumo::platform
