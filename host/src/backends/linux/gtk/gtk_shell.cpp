// Building the window shell (build() in named steps), messages to the page, and the
// event loop with its one-instance rule.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/gtk_object.h"
#include "backends/linux/gtk/gtk_shell.h"
#include "backends/linux/gtk/gtk_window.h"

namespace velumo::platform {
namespace {

GtkWidget* g_main_window = nullptr;  // owner of native dialogs; main thread only
GtkWidget* g_main_view = nullptr;    // the web view inside it; main thread only
bool g_desktop_prefers_dark = false; // the desktop's own prefer-dark setting, read at start-up

}  // namespace

void GtkShell::send_to_page(std::string json_message) {
  auto send = [this, json_message = std::move(json_message)] {
    if (!view_) return;
    // The message travels as an argument of one fixed function: data, never script text.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "message", "s", json_message.c_str());
    webkit_web_view_call_async_javascript_function(
        view_, "if (window.__VELUMO_RECEIVE__) window.__VELUMO_RECEIVE__(message);", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  // On the main thread at once: a caller that decided there that the message is still
  // wanted (bridge/page_channels.h) hands it over before any page load can start.
  if (g_main_context_is_owner(g_main_context_default()))
    send();
  else
    post_to_main(std::move(send));
}

Result<void> GtkShell::build() {
  if (auto made = create_context(); !made) return made;
  register_schemes();
  GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_message_handler(content.get());
  add_user_scripts(content.get());
  GPtr<WebKitSettings> web_settings(make_web_settings());
#ifdef VELUMO_AUTOMATION
  allow_automation(content.get(), web_settings.get());
#endif
  if (auto made = create_view(content.get(), web_settings.get()); !made) return made;
  connect_view_signals();
  create_window();
  add_find_bar();
  connect_window_signals();

  webkit_web_view_load_uri(view_, (origin_ + "/").c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Result<void> GtkShell::create_context() {
  // Persistent data folder named after the identifier; WebKit keeps its profile inside.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + settings_.identifier;
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
    return fail("cannot create the data folder " + data_dir + ": " + std::strerror(errno));
  const std::string profile = data_dir + "/webview";
  GPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", profile.c_str(), "base-cache-directory",
                   (profile + "/cache").c_str(), nullptr)));
  context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
  if (!context_) return fail("cannot create the web view context");
  return {};
}

void GtkShell::register_schemes() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (const auto& scheme : {settings_.app_scheme, settings_.ipc_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  webkit_web_context_register_uri_scheme(context_, settings_.app_scheme.c_str(), &GtkShell::on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, settings_.ipc_scheme.c_str(), &GtkShell::on_ipc_scheme, this, nullptr);
}

void GtkShell::add_message_handler(WebKitUserContentManager* content) {
  // Ordinary calls travel as script messages with a reply (a fraction of the cost of a
  // custom-scheme round trip); raw bodies still use the ipc scheme.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, settings_.message_handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + settings_.message_handler).c_str(),
                   G_CALLBACK(&GtkShell::on_script_message), this);
}

void GtkShell::add_user_scripts(WebKitUserContentManager* content) {
  for (const auto& source : settings_.user_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

WebKitSettings* GtkShell::make_web_settings() {
  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_javascript(web_settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
  // Software rendering without the GL compositor: same pixels here, far less memory and
  // no idle CPU on machines without a GPU.
  webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_media_playback_requires_user_gesture(web_settings, FALSE);
  return web_settings;
}

#ifdef VELUMO_AUTOMATION
void GtkShell::allow_automation(WebKitUserContentManager* content, WebKitSettings* web_settings) {
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings, TRUE);
  webkit_web_context_set_automation_allowed(context_, TRUE);
  // The benchmark's floor: a script message answered at once, with no bridge behind it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velumoFloor", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::velumoFloor",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(context_, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "Velumo");
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) -> WebKitWebView* {
                                        return static_cast<GtkShell*>(p)->view_;
                                      }),
                                      self_ptr);
                   }),
                   this);
}
#endif

Result<void> GtkShell::create_view(WebKitUserContentManager* content, WebKitSettings* web_settings) {
#ifdef VELUMO_AUTOMATION
  constexpr bool automation = true;
#else
  constexpr bool automation = false;
#endif
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", web_settings, "is-controlled-by-automation", automation, nullptr));
  if (!view_) return fail("cannot create the web view");
  return {};
}

void GtkShell::connect_view_signals() {
#ifdef VELUMO_AUTOMATION
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self_ptr) {
                     gtk_widget_destroy(static_cast<GtkShell*>(self_ptr)->window_);
                   }),
                   this);
#endif
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     if (event == WEBKIT_LOAD_STARTED && self->settings_.on_page_gone) self->settings_.on_page_gone();
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     if (self->settings_.on_page_gone) self->settings_.on_page_gone();
                     webkit_web_view_reload(view);
                   }),
                   this);
}

// The window: fixed settings from the configuration.
void GtkShell::create_window() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), settings_.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), settings_.window.width, settings_.window.height);
  GdkGeometry hints{};
  hints.min_width = settings_.window.min_width;
  hints.min_height = settings_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  if (settings_.window.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  GBytes* icon_bytes = g_bytes_new_static(settings_.icon_rgba.data(), settings_.icon_rgba.size());
  GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
  g_bytes_unref(icon_bytes);
  gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
}

// The find bar (Ctrl+F) above the web view; hidden until asked for.
void GtkShell::add_find_bar() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  search_bar_ = gtk_search_bar_new();
  search_entry_ = gtk_search_entry_new();
  gtk_container_add(GTK_CONTAINER(search_bar_), search_entry_);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(search_bar_), GTK_ENTRY(search_entry_));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(search_bar_), TRUE);
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  g_signal_connect(search_entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer f) {
                     const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
                     if (!text || !*text)
                       webkit_find_controller_search_finish(WEBKIT_FIND_CONTROLLER(f));
                     else
                       webkit_find_controller_search(WEBKIT_FIND_CONTROLLER(f), text,
                                                     WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                                     G_MAXUINT);
                   }),
                   finder);
  g_signal_connect(search_entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer f) {
                     webkit_find_controller_search_next(WEBKIT_FIND_CONTROLLER(f));
                   }),
                   finder);
  g_signal_connect(search_entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     webkit_find_controller_search_finish(webkit_web_view_get_find_controller(self->view_));
                     gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(self->search_bar_), FALSE);
                     gtk_widget_grab_focus(GTK_WIDGET(self->view_));
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(box), search_bar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
}

void GtkShell::connect_window_signals() {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkShell::on_key_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     g_main_window = nullptr;
                     g_main_view = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);
  g_main_window = window_;
  g_main_view = GTK_WIDGET(view_);
}

GtkWindow* main_gtk_window() { return g_main_window ? GTK_WINDOW(g_main_window) : nullptr; }
GtkWidget* main_web_view_widget() { return g_main_view; }
bool desktop_prefers_dark_variant() { return g_desktop_prefers_dark; }

Result<int> run_gtk_shell(ShellSettings settings, std::function<void(Shell&)> on_ready) {
  // One identity on every display server: the Wayland app id (the program name) and the X11
  // WM_CLASS (name and class) are the identifier, which is also the desktop entry's name and
  // the session-bus name below, so desktops match the window to its launcher and icon.
  g_set_prgname(settings.identifier.c_str());
  // Nothing in this process draws with GL (the web view's hardware acceleration is off and
  // GTK 3 draws with cairo), yet GDK's X11 backend sets up GLX as it opens the display, to
  // rank its visuals for GL: about a tenth of the time to the first paint here. GDK reads
  // the setting once, in gtk_init; it is taken out again at once so that neither the web
  // processes nor programs started from here inherit it. A GDK_GL of the user's is kept.
  const bool gl_was_set = g_getenv("GDK_GL") != nullptr;
  if (!gl_was_set) g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (!gl_was_set) g_unsetenv("GDK_GL");
  if (!opened) return fail("cannot open the display");
  // After the toolkit's start, which sets the class from the program name, capitalised.
  gdk_set_program_class(settings.identifier.c_str());
  // The page is dark; the native windows it opens (save and message dialogs, menus, the find
  // bar) take the dark variant of the desktop's theme to match, unless the user forces a
  // theme (GTK_THEME names the theme and its variant itself).
  if (GtkSettings* gtk_settings = gtk_settings_get_default()) {
    gboolean desktop_dark = FALSE;
    g_object_get(gtk_settings, "gtk-application-prefer-dark-theme", &desktop_dark, nullptr);
    g_desktop_prefers_dark = desktop_dark;
    if (std::getenv("GTK_THEME") == nullptr)
      g_object_set(gtk_settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  // One instance per user session: two would share the data folder and its web storage.
  // The identifier is a unique name on the session bus; a second start asks the running
  // instance to bring its window forward and ends with status 0 before touching the
  // data folder. Without a session bus every start runs on its own.
  GPtr<GApplication> app(g_application_new(settings.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  if (g_application_register(app.get(), nullptr, nullptr) && g_application_get_is_remote(app.get())) {
    g_application_activate(app.get());
    if (GDBusConnection* bus = g_application_get_dbus_connection(app.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    std::fprintf(stderr, "velumo: already running; its window was brought to the front\n");
    return 0;
  }
  g_signal_connect(app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                     if (g_main_window) gtk_window_present(GTK_WINDOW(g_main_window));
                   }),
                   nullptr);
  auto shell = std::make_unique<GtkShell>(std::move(settings));
  if (auto built = shell->build(); !built) return std::unexpected(built.error());
  if (on_ready) on_ready(*shell);
  gtk_main();
  // The name is released as soon as the loop ends, so that a restart started after this
  // point becomes the running instance.
  app.reset();
  return shell->exit_status();
}

}  // namespace velumo::platform
