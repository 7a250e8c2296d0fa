// The window queries on the shell's GtkWindow and WebKitWebView (ports/window_queries.h).
// GDK reports logical pixels; every answer is multiplied by the scale factor, which is
// what the X server reports. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>

#include "backends/linux/gtk/gtk_window.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/gtk_main_loop.h"
#include "ports/window_queries.h"

namespace velumo::platform {
namespace {

// The theme from GTK's settings: gtk-application-prefer-dark-theme, or a theme name
// ending in "-dark" (Adwaita-dark) or with the ":dark" variant. The desktop portal's
// color-scheme is not read: it would cost a D-Bus round trip, and the desktops this
// program runs on keep GTK's settings in step with it.
std::string theme_of(GtkSettings* settings) {
  if (!settings) return "light";
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  bool dark = desktop_prefers_dark_variant();
  if (name) {
    std::string n(name);
    for (char& c : n) c = static_cast<char>(g_ascii_tolower(c));
    dark = dark || (n.size() >= 5 && n.compare(n.size() - 5, 5, "-dark") == 0) ||
           (n.size() >= 5 && n.compare(n.size() - 5, 5, ":dark") == 0);
    g_free(name);
  }
  return dark ? "dark" : "light";
}

int physical(int logical, int scale) { return logical * scale; }

MonitorInfo monitor_info(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model ? model : "";
  info.position = {physical(area.x, scale), physical(area.y, scale)};
  info.size = {physical(area.width, scale), physical(area.height, scale)};
  info.scale_factor = scale;
  info.work_position = {physical(work.x, scale), physical(work.y, scale)};
  info.work_size = {physical(work.width, scale), physical(work.height, scale)};
  return info;
}

class GtkWindowQueries final : public WindowQueries {
 public:
  ~GtkWindowQueries() override {
    if (closing_) closing_->self = nullptr;
    if (!connected_) return;
    if (GtkWindow* window = main_gtk_window()) g_signal_handlers_disconnect_by_data(window, this);
    if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(settings, this);
  }

  double scale_factor() override { return scale(); }

  Point inner_position() override {
    int x = 0, y = 0;
    if (GdkWindow* g = gdk()) gdk_window_get_origin(g, &x, &y);
    return {physical(x, scale()), physical(y, scale())};
  }
  Point outer_position() override {
    GdkRectangle frame = frame_extents();
    return {physical(frame.x, scale()), physical(frame.y, scale())};
  }
  // GTK's own size of the window: without the title bar and shadow that GTK draws itself
  // where the compositor draws no frame (weston), which the GdkWindow's size includes.
  Size inner_size() override {
    GtkWindow* w = main_gtk_window();
    if (!w || !gdk()) return {};
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return {physical(width, scale()), physical(height, scale())};
  }
  Size outer_size() override {
    GdkRectangle frame = frame_extents();
    return {physical(frame.width, scale()), physical(frame.height, scale())};
  }

  WindowFlags flags() override {
    WindowFlags f;
    GtkWindow* w = main_gtk_window();
    if (!w) return f;
    const GdkWindowState state = gdk() ? gdk_window_get_state(gdk()) : GdkWindowState(0);
    f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    f.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    f.maximized = gtk_window_is_maximized(w);
    f.focused = gtk_window_is_active(w);
    f.decorated = gtk_window_get_decorated(w);
    f.resizable = gtk_window_get_resizable(w);
    // GTK 3 has no flag of its own for these two: a resizable window can be maximised, and
    // a normal toplevel can always be minimised.
    f.maximizable = f.resizable;
    f.minimizable = gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
    f.closable = gtk_window_get_deletable(w);
    f.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    f.enabled = gtk_widget_get_sensitive(GTK_WIDGET(w));
    f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
    return f;
  }

  std::string title() override {
    GtkWindow* w = main_gtk_window();
    const char* t = w ? gtk_window_get_title(w) : nullptr;
    return t ? t : "";
  }

  std::string theme() override { return theme_of(gtk_settings_get_default()); }

  std::optional<MonitorInfo> current_monitor() override {
    GdkWindow* g = gdk();
    GdkMonitor* m = g ? gdk_display_get_monitor_at_window(gdk_window_get_display(g), g) : nullptr;
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
  std::optional<MonitorInfo> primary_monitor() override {
    GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
  std::vector<MonitorInfo> monitors() override {
    std::vector<MonitorInfo> out;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_info(m));
    return out;
  }
  std::optional<MonitorInfo> monitor_at(Point p) override {
    // GDK's own look-up answers the nearest monitor for a point outside them all.
    for (auto& m : monitors())
      if (p.x >= m.position.x && p.y >= m.position.y && p.x < m.position.x + m.size.width &&
          p.y < m.position.y + m.size.height)
        return m;
    return std::nullopt;
  }

  Point cursor_position() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return {physical(x, scale()), physical(y, scale())};
  }

  void toggle_maximize() override {
    GtkWindow* w = main_gtk_window();
    if (!w) return;
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }

  Point webview_position() override {
    GtkWindow* w = main_gtk_window();
    GtkWidget* view = main_web_view_widget();
    int x = 0, y = 0;
    if (w && view) gtk_widget_translate_coordinates(view, GTK_WIDGET(w), 0, 0, &x, &y);
    return {physical(x, scale()), physical(y, scale())};
  }
  Size webview_size() override {
    GtkWidget* view = main_web_view_widget();
    if (!view) return {};
    return {physical(gtk_widget_get_allocated_width(view), scale()),
            physical(gtk_widget_get_allocated_height(view), scale())};
  }

  void watch(std::function<void(const WindowEvent&)> sink) override {
    sink_ = std::move(sink);
    GtkWindow* w = main_gtk_window();
    if (connected_ || !w) return;
    connected_ = true;
    last_size_ = inner_size();
    last_position_ = inner_position();
    last_theme_ = theme();
    g_signal_connect(w, "configure-event", G_CALLBACK(&GtkWindowQueries::on_configure), this);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(&GtkWindowQueries::on_focus), this);
    g_signal_connect(w, "focus-out-event", G_CALLBACK(&GtkWindowQueries::on_focus), this);
    g_signal_connect(w, "delete-event", G_CALLBACK(&GtkWindowQueries::on_delete), this);
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(&GtkWindowQueries::on_theme), this);
      g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(&GtkWindowQueries::on_theme),
                       this);
    }
  }

 private:
  static GdkWindow* gdk() {
    GtkWindow* w = main_gtk_window();
    return w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  }
  static int scale() {
    GtkWindow* w = main_gtk_window();
    return w ? gtk_widget_get_scale_factor(GTK_WIDGET(w)) : 1;
  }
  static GdkRectangle frame_extents() {
    GdkRectangle frame{};
    if (GdkWindow* g = gdk()) gdk_window_get_frame_extents(g, &frame);
    return frame;
  }
  void send(const WindowEvent& event) {
    if (sink_) sink_(event);
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindowQueries*>(self_ptr);
    // Read back rather than from the event: its coordinates are relative to the parent,
    // which is the window manager's frame where there is one.
    const Size size = self->inner_size();
    const Point position = self->inner_position();
    if (size != self->last_size_) {
      self->last_size_ = size;
      WindowEvent e;
      e.kind = WindowEvent::Kind::Resized;
      e.size = size;
      self->send(e);
    }
    if (position != self->last_position_) {
      self->last_position_ = position;
      WindowEvent e;
      e.kind = WindowEvent::Kind::Moved;
      e.position = position;
      self->send(e);
    }
    return FALSE;
  }
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self_ptr) {
    WindowEvent e;
    e.kind = WindowEvent::Kind::Focus;
    e.focused = event->in;
    static_cast<GtkWindowQueries*>(self_ptr)->send(e);
    return FALSE;
  }
  // A close request (close button, window manager, Ctrl+Q) is held while the page runs its
  // "exitRequested" listeners: the event goes out as a channel message, queued on the main
  // loop; a round trip to the page queued after it comes back once the page has run the
  // listeners and the promises they returned settled (bridge.js, `settled`). The window then
  // closes, or after kCloseWaitMs if the page does not answer; a second request while waiting
  // closes at once.
  static constexpr guint kCloseWaitMs = 1000;
  struct PendingClose {
    GtkWindowQueries* self;  // null once the queries are gone
    bool done = false;
    guint timer = 0;
  };
  using PendingRef = std::shared_ptr<PendingClose>;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindowQueries*>(self_ptr);
    if (self->closing_) {  // our own close, or the user asked again
      self->closing_->done = true;
      return FALSE;
    }
    self->closing_ = std::make_shared<PendingClose>(PendingClose{self});
    WindowEvent e;
    e.kind = WindowEvent::Kind::ExitRequested;
    self->send(e);
    self->closing_->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kCloseWaitMs,
        [](gpointer data) -> gboolean {
          const PendingRef& pending = *static_cast<PendingRef*>(data);
          pending->timer = 0;  // this source ends by returning
          finish_close(pending);
          return G_SOURCE_REMOVE;
        },
        new PendingRef(self->closing_), [](gpointer data) { delete static_cast<PendingRef*>(data); });
    post_to_main([pending = self->closing_] { ask_page_to_settle(pending); });
    return TRUE;
  }
  static void ask_page_to_settle(const PendingRef& pending) {
    GtkWidget* view = main_web_view_widget();
    if (pending->done || !view) return finish_close(pending);
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view),
        "const bridge = window.__VELUMO__; if (bridge && bridge.settled) await bridge.settled(); return null;", -1,
        nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<PendingRef> pending(static_cast<PendingRef*>(data));
          if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                                     nullptr))
            g_object_unref(value);
          finish_close(*pending);
        },
        new PendingRef(pending));
  }
  static void finish_close(const PendingRef& pending) {
    if (pending->done || !pending->self) return;
    pending->done = true;
    if (pending->timer) g_source_remove(pending->timer);
    pending->timer = 0;
    if (GtkWindow* w = main_gtk_window()) gtk_window_close(w);  // on_delete lets this one through
  }
  static void on_theme(GtkSettings* settings, GParamSpec*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindowQueries*>(self_ptr);
    std::string now = theme_of(settings);
    if (now == self->last_theme_) return;
    self->last_theme_ = now;
    WindowEvent e;
    e.kind = WindowEvent::Kind::ThemeChanged;
    e.theme = std::move(now);
    self->send(e);
  }

  std::function<void(const WindowEvent&)> sink_;
  bool connected_ = false;
  Size last_size_;
  Point last_position_;
  std::string last_theme_;
  std::shared_ptr<PendingClose> closing_;  // set from the first close request on
};

}  // namespace

std::unique_ptr<WindowQueries> make_gtk_window_queries() { return std::make_unique<GtkWindowQueries>(); }

}  // namespace velumo::platform
