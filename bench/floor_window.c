/* The floor of the start-up benchmark: what the engine alone costs. A bare GTK 3 window
 * with one WebKitWebView and the program's rendering policy (hardware acceleration never,
 * no developer extras, a persistent website data folder), showing the built page from a
 * custom scheme that serves the files of a dist/ folder, as the program does from its
 * embedded bundle (here read from disk, uncompressed). No bridge, no injected scripts, no
 * search bar, no key handling.
 * Usage: floor_window DIST_DIR */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* dist_dir;

static const char* content_type(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

static void on_app_scheme(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || strcmp(path, "/") == 0 || strcmp(path, "") == 0) path = "/index.html";
  gchar* file = g_build_filename(dist_dir, path, NULL);
  gchar* body = NULL;
  gsize length = 0;
  if (strstr(path, "..") || !g_file_get_contents(file, &body, &length, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
  g_object_unref(stream);
  g_free(file);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: floor_window DIST_DIR\n");
    return 2;
  }
  dist_dir = argv[1];
  gtk_init(&argc, &argv);

  gchar* profile = g_build_filename(g_get_user_data_dir(), "velumo-floor", "webview", NULL);
  gchar* cache = g_build_filename(profile, "cache", NULL);
  WebKitWebsiteDataManager* data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", profile, "base-cache-directory", cache, NULL));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velumo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velumo");
  webkit_web_context_register_uri_scheme(context, "velumo", on_app_scheme, NULL, NULL);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 720);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "velumo://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  g_free(cache);
  g_free(profile);
  return 0;
}
