// What the window does on its own: keyboard shortcuts, the find bar, and the navigation
// policy that keeps the one view on the app origin.
#include <string>

#include "backends/linux/gtk/gtk_object.h"
#include "backends/linux/gtk/gtk_shell.h"

namespace velumo::platform {

void GtkShell::open_find_bar() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(search_bar_), TRUE);
  gtk_widget_grab_focus(search_entry_);
}

gboolean GtkShell::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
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

}  // namespace velumo::platform
