/*
 * Runs the main window: a WebKit view inside a GTK window, whose page comes from the app scheme
 * and whose calls to the host arrive as script messages or as requests on the ipc scheme. Both
 * kinds of call become an IpcRequest for settings_.on_ipc, and their replies are posted back to
 * the main thread, where the WebKit objects are used. run_shell settles the single instance first,
 * then builds the shell, calls on_ready and blocks in gtk_main until quit() or the closing of the
 * window ends the loop. GTK and WebKit callbacks hold the shell as a bare pointer, so it has to
 * stay alive while the loop runs.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bridge/script_message.h"
#include "platform/gtk/gtk_window.h"
#include "platform/main_loop.h"
#include "platform/shell.h"

namespace velumo::platform {
namespace {

// Set as the last step of build() and cleared when the window is destroyed, so it is null before
// and after the window's life.
GtkWidget* g_main_window = nullptr;  // owner of native dialogs; main thread only

// Releases one reference and takes none: a GPtr must be given a reference the caller already owns,
// such as the result of a _new function.
struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Answers a scheme request with a body held in memory. The vector moves to the heap and GBytes
// points straight into it, so the pixels or text are not copied again; the free function deletes
// the vector when the last reference to the bytes goes, which may be long after this function
// returns.
void finish_with(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                 const std::vector<std::pair<std::string, std::string>>& headers, std::vector<std::uint8_t> body) {
  auto* bytes_vec = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_vec->data(), bytes_vec->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                             bytes_vec);
  const gsize length = g_bytes_get_size(bytes);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes, so this one can go at once. The length had to
  // be read before.
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // WebKit needs the type through the API (for script access) and in the header map
  // (for the main frame to load).
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* map = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated names, so a response may carry the same header more than once.
  for (const auto& [name, value] : headers) soup_message_headers_append(map, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), map);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellSettings settings) : settings_(std::move(settings)) {
    origin_ = settings_.app_scheme + "://localhost";
  }
  ~GtkShell() override {
    if (context_) g_object_unref(context_);
  }

  Result<void> build();
  void send_to_page(std::string json_message) override;
  // The status is stored on the main thread just before the loop is told to end, so run_shell
  // reads it after gtk_main returns: quit(3) makes run_shell return 3. Closing the window ends the
  // loop without passing here and leaves the status at 0.
  void quit(int status) override {
    post_to_main([this, status] {
      exit_status_ = status;
      gtk_main_quit();
    });
  }
  int exit_status() const { return exit_status_; }
  const std::string& origin() const { return origin_; }

 private:
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  void open_find_bar();

  // The steps of build().
  Result<void> create_context();
  void register_schemes();
  void add_message_handler(WebKitUserContentManager* content);
  void add_user_scripts(WebKitUserContentManager* content);
  static WebKitSettings* make_web_settings();
#ifdef VELUMO_AUTOMATION
  void allow_automation(WebKitUserContentManager* content, WebKitSettings* web_settings);
#endif
  Result<void> create_view(WebKitUserContentManager* content, WebKitSettings* web_settings);
  void connect_view_signals();
  void create_window();
  void add_find_bar();
  void connect_window_signals();
  void dispatch_ipc(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body);

  // Reads a request body chunk by chunk, then dispatches the call.
  struct BodyReader {
    GtkShell* shell;
    WebKitURISchemeRequest* request;
    GInputStream* stream;
    std::vector<std::uint8_t> data;
    ~BodyReader();
    void read_next();
  };

  ShellSettings settings_;
  std::string origin_;
  GtkWidget* window_ = nullptr;
  GtkWidget* search_bar_ = nullptr;
  GtkWidget* search_entry_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  int exit_status_ = 0;
};

// Answers within the callback, so the main loop waits for as long as serve_asset takes.
void GtkShell::on_app_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  assets::AssetResponse r = self->settings_.serve_asset(webkit_uri_scheme_request_get_uri(request));
  finish_with(request, r.status, r.content_type, r.headers, std::move(r.body));
}

// A request without a body is dispatched at once with empty data; otherwise a BodyReader collects
// the body first and dispatches when it is complete.
void GtkShell::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    self->dispatch_ipc(request, {});
    return;
  }
  // Read the whole body without blocking the main loop, in large chunks (raw bodies of
  // several megabytes are normal for file writes).
  auto* reader = new BodyReader{self, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), G_INPUT_STREAM(g_object_ref(body)), {}};
  reader->read_next();
}

// Starts one read of at most 4 MiB; its callback stores the chunk and starts the next, so a single
// read is under way at a time and the chunks stay in order. An empty chunk marks the end: a 10 MiB
// body takes at least three reads with data and one empty one.
void GtkShell::BodyReader::read_next() {
  g_input_stream_read_bytes_async(
      stream, 4 << 20, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<BodyReader*>(data);
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (error) {
          // The request is answered with the error before the reader goes, because the reader's
          // reference keeps it alive. The call is never dispatched with half a body.
          webkit_uri_scheme_request_finish_error(self->request, error);
          g_error_free(error);
          delete self;
          return;
        }
        gsize size = 0;
        auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
        if (size > 0) self->data.insert(self->data.end(), bytes, bytes + size);
        g_bytes_unref(chunk);
        // The same reader carries on with the next chunk, so it must not be deleted on this path.
        if (size > 0) return self->read_next();
        // dispatch_ipc takes its own reference to the request, so the reader can drop its one
        // right after.
        self->shell->dispatch_ipc(self->request, std::move(self->data));
        delete self;
      },
      this);
}

// Gives back the two references taken in on_ipc_scheme.
GtkShell::BodyReader::~BodyReader() {
  g_object_unref(stream);
  g_object_unref(request);
}

// Turns a WebKit request into an IpcRequest and hands it over with a reply that may be called
// after this function has returned. The body comes separately because it was read beforehand.
void GtkShell::dispatch_ipc(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body) {
  IpcRequest ipc;
  ipc.method = webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "GET";
  ipc.url = webkit_uri_scheme_request_get_uri(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // A request without a view, or a view without an address, gives an empty page_url rather than a
  // null string.
  ipc.page_url = view && webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      // Names are put in lower case so that lookups need one spelling: "Content-Type" is stored as
      // "content-type". When a name comes twice, the later value replaces the earlier one.
      std::string lower(name);
      for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      ipc.headers[lower] = value;
    }
  }
  ipc.body = std::move(body);

  // The reply owns a reference to the request until it is answered (or dropped).
  struct Pending {
    WebKitURISchemeRequest* request;
    ~Pending() { g_object_unref(request); }
  };
  auto pending = std::make_shared<Pending>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  // Copied so that the reply does not need the shell's `this`.
  std::string origin = origin_;
  IpcReply reply = [pending, origin](IpcResponse response) {
    // The WebKit request may be finished on the main thread only, whichever thread the reply is
    // called from.
    post_to_main([pending, origin, response = std::move(response)]() mutable {
      // The page's origin and the ipc scheme differ, so the page's call is cross-origin and the
      // script can read the answer only with the Access-Control-Allow-Origin header.
      finish_with(pending->request, response.status, response.content_type,
                  {{"Content-Type", response.content_type}, {"Access-Control-Allow-Origin", origin}},
                  std::move(response.body));
    });
  };
  settings_.on_ipc(std::move(ipc), std::move(reply));
}

// Takes an ordinary call from the page and answers it through WebKit's reply object. TRUE tells
// WebKit that the reply is kept and will be answered later; FALSE leaves the answer to WebKit,
// which is what happens for a value that is not a string or a text that is not a call.
gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // Ordinary calls only: a JSON text {key, operation, args}. Raw bodies use the ipc
  // scheme, since typed arrays read through JSCValue cost far more than a request body.
  if (!jsc_value_is_string(value)) return FALSE;  // not ours: the automatic undefined reply
  gchar* text = jsc_value_to_string(value);
  // Nothing here parses the arguments or trusts the key: the message is read without
  // recursion and handed on whole; the dispatcher checks the key before the arguments.
  auto call = bridge::script_message_call(text ? std::string_view(text) : std::string_view(),
                                          self->settings_.ipc_scheme + "://localhost");
  // Freed before the result is tested, so both outcomes release it. The call is used further down,
  // so it must not point into this text.
  g_free(text);
  if (!call) return FALSE;

  IpcRequest ipc;
  ipc.method = "POST";
  ipc.url = std::move(call->url);
  ipc.page_url = self->view_ && webkit_web_view_get_uri(self->view_) ? webkit_web_view_get_uri(self->view_) : "";
  ipc.headers = std::move(call->headers);
  ipc.body = std::move(call->body);

  // Answered later, on the main thread. An unanswered reply is released when dropped and
  // WebKit then sends undefined, which the page reads as "no answer".
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    // The context is kept along with the reply because the answer's JSCValue can be made only in a
    // context, and by then the callback's own value is gone.
    ~Pending() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  // Built in place: a temporary Pending would release the references twice.
  auto pending = std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  IpcReply answer = [pending](IpcResponse response) {
    post_to_main([pending, response = std::move(response)] {
      const std::string body(response.body.begin(), response.body.end());
      // The body is pasted in unescaped, so on_ipc has to answer with one complete JSON text for
      // success and failure alike. Status 200 with body 3 becomes {"ok":true,"value":3}; another
      // status with body "no" in quotes becomes {"ok":false,"error":"no"}.
      const std::string envelope = response.status == 200 ? "{\"ok\":true,\"value\":" + body + "}"
                                                          : "{\"ok\":false,\"error\":" + body + "}";
      JSCValue* result = jsc_value_new_string(pending->context, envelope.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
    });
  };
  self->settings_.on_ipc(std::move(ipc), std::move(answer));
  return TRUE;
}

// May be called before the view exists, since the work is posted to the main thread; a message
// that finds no view there is dropped. The same goes for a page that has not yet defined
// __VELUMO_RECEIVE__: the script tests for it and does nothing, and no result comes back to the
// caller.
void GtkShell::send_to_page(std::string json_message) {
  post_to_main([this, json_message = std::move(json_message)] {
    if (!view_) return;
    // The message travels as an argument of one fixed function: data, never script text.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    // The "s" format requires valid UTF-8, and the dictionary takes its own copy of the text.
    g_variant_dict_insert(&args, "message", "s", json_message.c_str());
    webkit_web_view_call_async_javascript_function(
        view_, "if (window.__VELUMO_RECEIVE__) window.__VELUMO_RECEIVE__(message);", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkShell::open_find_bar() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(search_bar_), TRUE);
  gtk_widget_grab_focus(search_entry_);
}

// Handles the window's shortcuts before the focused widget sees the key. TRUE ends the handling
// there, so the page gets no event for these keys; FALSE passes the key on.
gboolean GtkShell::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // The mask drops the lock keys and the key is put in lower case, so Ctrl+R works with Caps Lock
  // or Num Lock on. `ctrl` means Control alone: Ctrl+Shift+R matches nothing here and goes to the
  // page.
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  const bool ctrl = mods == GDK_CONTROL_MASK;
  if ((key == GDK_KEY_F5 && mods == 0) || (ctrl && key == GDK_KEY_r)) {
    webkit_web_view_reload(self->view_);
    return TRUE;
  }
  if (ctrl && key == GDK_KEY_p) {
    GPtr<WebKitPrintOperation> op(webkit_print_operation_new(self->view_));
    webkit_print_operation_run_dialog(op.get(), GTK_WINDOW(self->window_));
    return TRUE;
  }
  if (ctrl && key == GDK_KEY_f) {
    self->open_find_bar();
    return TRUE;
  }
  // Developer tools are off: swallow their shortcuts.
  if (key == GDK_KEY_F12 || (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && (key == GDK_KEY_i || key == GDK_KEY_j)))
    return TRUE;
  return FALSE;
}

// Decides new windows and navigations; TRUE means the decision has been made here. FALSE leaves it
// to WebKit's default, which covers other decision types and targets within the app's origin.
gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One window only: links and window.open never open a second view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    const std::string target = uri ? uri : "";
    // The main view stays on the app-local origin, so the bridge and the session page are
    // never replaced by another document (a dropped file, a link, location = …).
    if (target != self->origin_ && target.rfind(self->origin_ + "/", 0) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// The steps of build(), in order. Each one leaves the shell as the next one needs it.
Result<void> GtkShell::build() {
  // The context must come first, because the schemes are registered on it and the view is created
  // with it. A failed step ends build() with that step's error, and run_shell then returns without
  // calling on_ready or entering the loop.
  if (auto made = create_context(); !made) return made;
  register_schemes();
  // The view takes its own references to the content manager and the settings, so these local ones
  // may end with build().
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

  // Loading comes after all the wiring: the first page needs the registered schemes, the user
  // scripts and the policy handler already in place.
  webkit_web_view_load_uri(view_, (origin_ + "/").c_str());
  gtk_widget_show_all(window_);
  // Focus goes to the page, so that the first keys typed do not land in the find bar's entry.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Result<void> GtkShell::create_context() {
  // Persistent data folder named after the identifier; WebKit keeps its profile inside.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + settings_.identifier;
  // Succeeds when the folder is already there. Mode 0700 applies to folders made by this call and
  // keeps other users out.
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
    return fail("cannot create the data folder " + data_dir + ": " + std::strerror(errno));
  const std::string profile = data_dir + "/webview";
  // For the identifier "demo" the profile is demo/webview under the user's data folder, with the
  // cache in demo/webview/cache. The context holds its own reference to the manager, so the local
  // one can go at the end.
  GPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", profile.c_str(), "base-cache-directory",
                   (profile + "/cache").c_str(), nullptr)));
  context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
  if (!context_) return fail("cannot create the web view context");
  return {};
}

// Marks both schemes as secure, so that pages from them count as a secure context, and as
// CORS-enabled, so that the page may send cross-origin requests to the ipc scheme. The callbacks
// get `this` with no destroy function: WebKit does not manage the shell's lifetime.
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
  // The part after "::" is the signal's detail and has to equal the registered handler name, or
  // on_script_message is never called.
  g_signal_connect(content, ("script-message-with-reply-received::" + settings_.message_handler).c_str(),
                   G_CALLBACK(&GtkShell::on_script_message), this);
}

// The scripts are added in the order of the settings. They run at the start of the document,
// before the page's own scripts, so what they define is ready for the page; frames inside it do
// not get them. The null lists place no limit on addresses.
void GtkShell::add_user_scripts(WebKitUserContentManager* content) {
  for (const auto& source : settings_.user_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// Returns a new reference that the caller must release; build() puts it in a GPtr. Turning off
// developer extras goes together with on_key_press, which swallows the shortcuts.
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
  // The reply is returned inside the callback, so no reference to it has to be kept, unlike in
  // on_script_message.
  g_signal_connect(content, "script-message-with-reply-received::velumoFloor",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  // Automation is given the application's own view instead of a new one. view_ is still null when
  // this is connected, because create_view comes later, so the inner callback reads it from the
  // shell when a session asks.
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
  // The context, the content manager and the automation flag can be set only while the view is
  // being constructed, so they are passed here and not through setters. The new view has a
  // floating reference, which the box takes over in add_find_bar; view_ itself owns nothing.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", web_settings, "is-controlled-by-automation", automation, nullptr));
  if (!view_) return fail("cannot create the web view");
  return {};
}

void GtkShell::connect_view_signals() {
#ifdef VELUMO_AUTOMATION
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self_ptr) {
                     // Destroying the window also ends the main loop, through the "destroy"
                     // handler in connect_window_signals.
                     gtk_widget_destroy(static_cast<GtkShell*>(self_ptr)->window_);
                   }),
                   this);
#endif
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     // Fires at the start of each load, the first one included, so on_page_gone
                     // must cope with being called when no page was there before.
                     if (event == WEBKIT_LOAD_STARTED && self->settings_.on_page_gone) self->settings_.on_page_gone();
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     // The old page's state is dropped before the reload brings a new page. The
                     // reload also emits WEBKIT_LOAD_STARTED, so a single crash calls on_page_gone
                     // twice, and the second call must do no harm.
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
  // The bytes are not copied: the icon reads from settings_.icon_rgba, which must not change or go
  // away while the icon is in use. The layout is fixed at 32 × 32 RGBA with rows of 128 bytes, so
  // 4096 bytes are expected.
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
  // The finder belongs to the view, and the handlers below borrow it without a reference.
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  // Emptying the entry ends the search and removes the highlights. Other text starts a new search
  // that ignores case, wraps round at the end and puts no limit on the number of matches.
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
  // Enter moves to the next match of the search that "search-changed" started.
  g_signal_connect(search_entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer f) {
                     webkit_find_controller_search_next(WEBKIT_FIND_CONTROLLER(f));
                   }),
                   finder);
  // Escape in the entry clears the highlights, folds the bar away and gives the keyboard back to
  // the page.
  g_signal_connect(search_entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer self_ptr) {
                     auto* self = static_cast<GtkShell*>(self_ptr);
                     webkit_find_controller_search_finish(webkit_web_view_get_find_controller(self->view_));
                     gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(self->search_bar_), FALSE);
                     gtk_widget_grab_focus(GTK_WIDGET(self->view_));
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(box), search_bar_, FALSE, FALSE, 0);
  // The view expands to fill what the bar leaves free, so opening the bar makes the page shorter
  // rather than covering it.
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
}

void GtkShell::connect_window_signals() {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkShell::on_key_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     // Cleared before the loop ends, so that main_gtk_window() and a late
                     // "activate" see null and not a destroyed widget.
                     g_main_window = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);
  g_main_window = window_;
}

}  // namespace

// The window is borrowed, not owned, and callers must be ready for null when there is no window.
GtkWindow* main_gtk_window() { return g_main_window ? GTK_WINDOW(g_main_window) : nullptr; }

Result<int> run_shell(ShellSettings settings, std::function<void(Shell&)> on_ready) {
  // gtk_init_check reports a missing display as a failure that can be returned, where gtk_init
  // would end the process.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // One instance per user session: two would share the data folder and its web storage.
  // The identifier is a unique name on the session bus; a second start asks the running
  // instance to bring its window forward and ends with status 0 before touching the
  // data folder. Without a session bus every start runs on its own.
  GPtr<GApplication> app(g_application_new(settings.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  // Whether another instance owns the name is known only after registering. A failed registration
  // is not an error here: the start simply goes on as an instance of its own.
  if (g_application_register(app.get(), nullptr, nullptr) && g_application_get_is_remote(app.get())) {
    g_application_activate(app.get());
    // The activation is merely queued on the connection, and this process is about to end; without
    // the flush it could exit before the running instance is told.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    std::fprintf(stderr, "velumo: already running; its window was brought to the front\n");
    return 0;
  }
  g_signal_connect(app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                     // Another start's request arrives through the main loop; with no window at
                     // that moment it is ignored.
                     if (g_main_window) gtk_window_present(GTK_WINDOW(g_main_window));
                   }),
                   nullptr);
  // The settings are moved away here, so uses of `settings` such as the identifier have to stay
  // above this line.
  auto shell = std::make_unique<GtkShell>(std::move(settings));
  if (auto built = shell->build(); !built) return std::unexpected(built.error());
  // Called with the window built and the first load requested but the loop not yet running, so
  // work queued for the main loop starts only in gtk_main.
  if (on_ready) on_ready(*shell);
  gtk_main();
  // The name is released as soon as the loop ends, so that a restart started after this
  // point becomes the running instance.
  app.reset();
  return shell->exit_status();
}

}  // namespace velumo::platform
