#pragma once
// The GTK + WebKitGTK window shell behind run_gtk_shell(): one window, one web view, the
// app and ipc schemes, the script message handler. Internal to the GTK backend; its
// pieces live in gtk_shell.cpp (building the window), gtk_shell_bridge.cpp (the page's
// calls) and gtk_shell_navigation.cpp (keys, the find bar, navigation policy). Every
// method runs on the main thread unless it says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "backends/linux/gtk/gtk_main_loop.h"
#include "ports/shell.h"

namespace velumo::platform {

class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellSettings settings) : settings_(std::move(settings)) {
    origin_ = settings_.app_scheme + "://localhost";
  }
  ~GtkShell() override {
    if (context_) g_object_unref(context_);
  }
  // Neither copied nor moved: the signal handlers and the replies hold its address.
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  Result<void> build();
  void send_to_page(std::string json_message) override;
  void quit(int status) override {
    post_to_main([this, status] {
      exit_status_ = status;
      gtk_main_quit();
    });
  }
  int exit_status() const { return exit_status_; }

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

}  // namespace velumo::platform
