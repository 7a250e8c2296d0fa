// The file-manager port: ShowItems on org.freedesktop.FileManager1, called directly on the
// session bus, and GIO's default handler for the folder as the other way. Everything is
// asynchronous: the bus is reached (g_bus_get, the process's shared connection) on the
// first call, never at start-up, and neither the bus nor a starting handler ever holds up
// the main loop.
#include <gtk/gtk.h>

#include <memory>

#include "ports/file_manager.h"
#include "backends/linux/gtk/gtk_adapters.h"

namespace velumo::platform {
namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager started by the bus for this call may take a few seconds; one that has not
// answered by then counts as none, and the folder is opened instead.
constexpr int kShowTimeoutMs = 10000;

using Done = std::function<void(Result<void>)>;

struct Pending {
  std::string uri;
  Done done;
};

// The error's text (or `otherwise`), the error freed.
std::string take_text(GError* error, const char* otherwise) {
  std::string text = error ? error->message : otherwise;
  g_clear_error(&error);
  return text;
}

// file:// URI of an absolute path, percent-encoded as GLib does for every file manager.
Result<std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return fail(take_text(error, "the path has no file URI"));
  std::string text = uri;
  g_free(uri);
  return text;
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) return pending->done(fail(take_text(error, "the file manager did not answer")));
  g_variant_unref(reply);
  pending->done({});
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) return pending->done(fail(take_text(error, "the session bus could not be reached")));
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", pending->uri.c_str());
  // No startup id: the file manager raises its window by its own rules.
  GVariant* args = g_variant_new("(ass)", &uris, "");
  g_dbus_connection_call(bus, kFileManagerService, kFileManagerPath, kFileManagerService, "ShowItems", args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kShowTimeoutMs, nullptr, shown, pending.release());
  g_object_unref(bus);  // the call holds its own reference
}

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error))
    return pending->done(fail(take_text(error, "no program opens folders")));
  pending->done({});
}

class GdbusFileManager : public FileManager {
 public:
  void show_item(const std::string& path, Done done) override {
    auto uri = file_uri(path);
    if (!uri) return done(fail(uri.error().message));
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, new Pending{std::move(*uri), std::move(done)});
  }

  // GIO picks the handler (the portal's OpenURI inside a sandbox); the display's launch
  // context gives it startup notification.
  void open_folder(const std::string& path, Done done) override {
    auto uri = file_uri(path);
    if (!uri) return done(fail(uri.error().message));
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context =
        display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    auto* pending = new Pending{std::move(*uri), std::move(done)};
    g_app_info_launch_default_for_uri_async(pending->uri.c_str(), context, nullptr, launched, pending);
    if (context != nullptr) g_object_unref(context);
  }
};

}  // namespace

std::unique_ptr<FileManager> make_gdbus_file_manager() { return std::make_unique<GdbusFileManager>(); }

}  // namespace velumo::platform
