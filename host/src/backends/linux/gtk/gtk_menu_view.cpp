// The menu view of the main window: the page's menu bar above the web view, popups over
// it, and the standard actions of the default menu. Widgets are built when a menu is
// first shown, never at start-up, and built again (once per main-loop turn, however many
// changes the page makes in it) when the model changes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "backends/linux/gtk/gtk_menu_widgets.h"
#include "backends/linux/gtk/gtk_window.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "ports/menu_view.h"

namespace velumo::platform {
namespace {

using menus::StandardAction;

class GtkMenuView : public MenuView {
 public:
  GtkMenuView(menus::MenuModel& model, int page_min_width, int page_min_height)
      : model_(model), page_min_width_(page_min_width), page_min_height_(page_min_height) {
    model_.set_action_runner([](StandardAction action) { run_action(action); });
    subscription_ = model_.subscribe([this] { schedule_rebuild(); });
  }

  ~GtkMenuView() override {
    model_.unsubscribe(subscription_);
    model_.set_action_runner(nullptr);
    if (rebuild_source_ != 0) g_source_remove(rebuild_source_);
    drop_popup();
    remove_bar();
    if (accelerators_) g_object_unref(accelerators_);
  }

  // A bar set while one is shown is filled in place: the window keeps the height it grew by
  // (changed only if the new bar is taller or shorter).
  void set_window_menu(std::shared_ptr<menus::MenuItem> menu) override {
    bar_menu_ = std::move(menu);
    if (!bar_menu_) return remove_bar();
    GtkWindow* window = main_gtk_window();
    GtkWidget* view = main_web_view_widget();
    if (!window || !view) return;
    if (!bar_) {
      if (!accelerators_) accelerators_ = gtk_accel_group_new();
      gtk_window_add_accel_group(window, accelerators_);
      bar_ = gtk_menu_bar_new();
      g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
      GtkWidget* box = gtk_widget_get_parent(view);
      gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
      gtk_box_reorder_child(GTK_BOX(box), bar_, 0);
    }
    fill_menu_shell(GTK_MENU_SHELL(bar_), *bar_menu_, model_, accelerators_);
    gtk_widget_show(bar_);
    // The page area keeps its minimum size and its size: the window grows by the bar.
    gtk_widget_set_size_request(view, page_min_width_, page_min_height_);
    int bar_height = 0;
    gtk_widget_get_preferred_height(bar_, nullptr, &bar_height);
    resize_by(window, bar_height - bar_height_);
    bar_height_ = bar_height;
  }

  Result<void> popup(std::shared_ptr<menus::MenuItem> menu, std::optional<PagePoint> at) override {
    GtkWidget* view = main_web_view_widget();
    GtkWidget* toplevel = view ? gtk_widget_get_toplevel(view) : nullptr;
    GdkWindow* target = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!target) return fail("the window is not ready yet");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("this display has no pointer to show a menu with");
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
      // CSS pixels of the page are the view's logical pixels times the page's zoom.
      const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view));
      gtk_widget_translate_coordinates(view, toplevel, static_cast<int>(at->x * zoom), static_cast<int>(at->y * zoom),
                                       &rect.x, &rect.y);
    } else {
      gdk_window_get_device_position(target, pointer, &rect.x, &rect.y, nullptr);
    }
    drop_popup();
    popup_menu_ = std::move(menu);
    popup_ = gtk_menu_new();
    g_object_add_weak_pointer(G_OBJECT(popup_), reinterpret_cast<gpointer*>(&popup_));
    gtk_menu_attach_to_widget(GTK_MENU(popup_), view, nullptr);
    fill_menu_shell(GTK_MENU_SHELL(popup_), *popup_menu_, model_, nullptr);
    // A popup asked for by a call has no input event behind it; GTK needs one to know the
    // seat to grab, so it gets a button press at that place, now.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(target));
    trigger->button.time = gtk_get_current_event_time();
    trigger->button.button = 3;
    trigger->button.x = rect.x;
    trigger->button.y = rect.y;
    gdk_event_set_device(trigger, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popup_), target, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return {};
  }

  void clear() override {
    drop_popup();
    remove_bar();
    bar_menu_.reset();
  }

 private:
  static void run_action(StandardAction action) {
    GtkWindow* window = main_gtk_window();
    auto* view = WEBKIT_WEB_VIEW(main_web_view_widget());
    if (!window || !view) return;
    switch (action) {
      case StandardAction::quit: gtk_window_close(window); break;  // as the close button does
      case StandardAction::undo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO); break;
      case StandardAction::redo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO); break;
      case StandardAction::cut: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT); break;
      case StandardAction::copy: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); break;
      case StandardAction::paste: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE); break;
      case StandardAction::selectAll:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case StandardAction::reload: webkit_web_view_reload(view); break;
      case StandardAction::minimize: gtk_window_iconify(window); break;
      case StandardAction::none: break;
    }
  }

  void schedule_rebuild() {
    if (rebuild_source_ != 0 || (!bar_ && !popup_)) return;
    rebuild_source_ = g_idle_add(
        [](gpointer self_ptr) -> gboolean {
          auto* self = static_cast<GtkMenuView*>(self_ptr);
          self->rebuild_source_ = 0;
          if (self->bar_ && self->bar_menu_)
            fill_menu_shell(GTK_MENU_SHELL(self->bar_), *self->bar_menu_, self->model_, self->accelerators_);
          if (self->popup_ && self->popup_menu_ && gtk_widget_get_visible(self->popup_))
            fill_menu_shell(GTK_MENU_SHELL(self->popup_), *self->popup_menu_, self->model_, nullptr);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // The window gives the bar's height back (the height it grew by), so the page keeps its
  // size.
  void remove_bar() {
    if (!bar_) return;
    gtk_widget_destroy(bar_);  // the weak pointer clears bar_
    if (GtkWidget* view = main_web_view_widget()) gtk_widget_set_size_request(view, -1, -1);
    const int bar_height = std::exchange(bar_height_, 0);
    GtkWindow* window = main_gtk_window();
    if (!window) return;
    if (accelerators_) gtk_window_remove_accel_group(window, accelerators_);
    resize_by(window, -bar_height);
  }

  // Changes the window's height by `delta`. gtk_window_get_size answers the height the
  // window system last confirmed: within a burst of changes (30 bars set at once, then
  // none) it still answers the height from before the last request, so the change counts
  // from the height last asked for until the window system has confirmed something else.
  void resize_by(GtkWindow* window, int delta) {
    if (delta == 0) return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const int confirmed = height;
    if (asked_ && confirmed == asked_->confirmed) height = asked_->height;
    asked_ = Asked{confirmed, std::max(1, height + delta)};
    gtk_window_resize(window, width, asked_->height);
  }

  void drop_popup() {
    if (!popup_) return;
    gtk_menu_popdown(GTK_MENU(popup_));
    gtk_widget_destroy(popup_);
    popup_menu_.reset();
  }

  menus::MenuModel& model_;
  int page_min_width_;
  int page_min_height_;
  std::size_t subscription_ = 0;
  guint rebuild_source_ = 0;
  GtkAccelGroup* accelerators_ = nullptr;
  GtkWidget* bar_ = nullptr;  // weak: cleared when GTK destroys it (with the window)
  int bar_height_ = 0;        // what the window grew by for the bar shown
  struct Asked {
    int confirmed;  // the height the window system had confirmed when it was asked
    int height;     // the height asked for
  };
  std::optional<Asked> asked_;  // the last resize this view asked for
  std::shared_ptr<menus::MenuItem> bar_menu_;
  GtkWidget* popup_ = nullptr;  // weak, likewise
  std::shared_ptr<menus::MenuItem> popup_menu_;
};

}  // namespace

std::unique_ptr<MenuView> make_gtk_menu_view(menus::MenuModel& model, int page_min_width,
                                                     int page_min_height) {
  return std::make_unique<GtkMenuView>(model, page_min_width, page_min_height);
}

}  // namespace velumo::platform
