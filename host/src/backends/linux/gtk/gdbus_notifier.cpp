// The notifier port over D-Bus: Notify on org.freedesktop.Notifications, called directly
// on the session bus (no GApplication). The bus is reached on the first notice, never at
// start-up. A "default" ActionInvoked for one of our notices presents the program's
// window.
#include <gtk/gtk.h>

#include <set>

#include "backends/linux/gtk/gtk_adapters.h"
#include "ports/notifier.h"

namespace velumo::platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Presents the first visible top-level window that is not transient for another, which passes over
// popups and dialogs tied to a parent. Does nothing when there is none.
void present_window() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_transient_for(window) == nullptr) {
      gtk_window_present(window);
      break;
    }
  }
  // Only the list belongs to the caller; the windows in it carry no reference to drop.
  g_list_free(windows);
}

// Sends each notice as an asynchronous Notify call and remembers the id the server answers with,
// so that invoked can tell clicks on these notices from clicks on others. The first show()
// connects and subscribes. The caller's done runs at once when connecting fails, otherwise from
// sent when the call ends.
class GdbusNotifier : public Notifier {
 public:
  GdbusNotifier(std::string app_name, std::string icon, std::string desktop_entry)
      : app_name_(std::move(app_name)), icon_(std::move(icon)), desktop_entry_(std::move(desktop_entry)) {}

  ~GdbusNotifier() override {
    // Null when no notice was ever shown or no connection succeeded, so there is nothing to undo.
    if (bus_ == nullptr) return;
    // The connection is shared by the process and may live on after the unref below, so the
    // subscription, which holds this object's address, has to go first.
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }

  void show(Notice notice, std::function<void(Result<void>)> done) override {
    if (auto connected = connect(); !connected) return done(connected);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go out as pairs of key and label: "default" is the key that invoked compares with,
    // the next string is the label.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Zobrazit");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
    // Replaced id 0 asks for a new notice, and -1 leaves the expiry time to the server. The call
    // also consumes both builders, so neither is cleared here.
    GVariant* args = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, icon_.c_str(), notice.summary.c_str(),
                                   notice.body.c_str(), &actions, &hints, -1);
    // Owned by the call from here on: GIO runs sent once, on success or failure, and sent deletes
    // it.
    auto* pending = new Pending{this, std::move(done)};
    // With the reply type given, GDBus reports an answer of any other type as an error, so sent
    // can unpack "(u)" without a check of its own.
    g_dbus_connection_call(bus_, kService, kPath, kService, "Notify", args, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &GdbusNotifier::sent, pending);
  }

 private:
  struct Pending {
    GdbusNotifier* self;
    std::function<void(Result<void>)> done;
  };

  // Main thread. The first call connects and starts listening for clicks on our notices.
  Result<void> connect() {
    if (bus_ != nullptr) return {};
    GError* error = nullptr;
    // Blocks until the bus answers. On failure bus_ stays null, so the next notice tries again.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      std::string text = error ? error->message : "the session bus could not be reached";
      g_clear_error(&error);
      return fail(text);
    }
    // Subscribed before the first Notify goes out, so a click on the first notice is not missed.
    subscription_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kService, "ActionInvoked", kPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &GdbusNotifier::invoked, this, nullptr);
    return {};
  }

  static void sent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
      std::string text = error ? error->message : "the notice could not be sent";
      g_clear_error(&error);
      return pending->done(fail(text));
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    pending->self->ours_.insert(id);
    pending->done({});
  }

  // Only our own notices' default action: another program's notice with the same server
  // sends the same signal.
  static void invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer data) {
    auto* self = static_cast<GdbusNotifier*>(data);
    // g_variant_get needs a format that matches the value, so a signal with other arguments is
    // dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    // "&s" lends the string from parameters: it must not be freed or kept beyond this call.
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (self->ours_.contains(id) && g_strcmp0(action, "default") == 0) present_window();
  }

  std::string app_name_;
  std::string icon_;
  std::string desktop_entry_;  // the desktop entry's name (without .desktop)
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::set<guint32> ours_;
};

}  // namespace

std::unique_ptr<Notifier> make_gdbus_notifier(std::string app_name, std::string icon, std::string desktop_entry) {
  return std::make_unique<GdbusNotifier>(std::move(app_name), std::move(icon), std::move(desktop_entry));
}

}  // namespace velumo::platform
