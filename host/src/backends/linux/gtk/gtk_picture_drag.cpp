// The picture-drag port: a GTK drag begun from a source widget of our own (an invisible
// one on the window's screen), so that the web view's own drag handlers never see its
// signals. It offers text/uri-list (the file) and the picture's type (its bytes as they
// are); the page cancelled the engine's drag of the image, which would offer a data: URL
// and a re-encoded copy.
#include <gtk/gtk.h>

#include <memory>

#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/gtk_window.h"
#include "ports/picture_drag.h"

namespace velumo::platform {
namespace {

enum Target : guint { kUriList = 1, kPicture = 2 };

class GtkPictureDrag : public PictureDrag {
 public:
  ~GtkPictureDrag() override {
    if (source_ != nullptr) gtk_widget_destroy(source_);
  }

  Result<void> start(DraggedPicture picture) override {
    GtkWidget* view = main_web_view_widget();
    GdkWindow* window = view != nullptr ? gtk_widget_get_window(view) : nullptr;
    if (window == nullptr) return fail("there is no window to drag from");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    GdkModifierType buttons{};
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) return fail("the mouse button was released before the drag began");

    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(picture.path.c_str(), nullptr, &error);
    if (uri == nullptr) {
      std::string text = error ? error->message : "the file has no URI";
      g_clear_error(&error);
      return fail(text);
    }
    uri_ = uri;
    g_free(uri);
    picture_ = std::move(picture);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, kUriList);
    gtk_target_list_add(targets, gdk_atom_intern(picture_.mime.c_str(), FALSE), 0, kPicture);
    // No event: the press that began it went to the web view. The pointer's position and
    // the current time are GTK's defaults then.
    gtk_drag_begin_with_coordinates(source(view), targets, GDK_ACTION_COPY, GDK_BUTTON_PRIMARY, nullptr, -1, -1);
    gtk_target_list_unref(targets);
    return {};
  }

 private:
  GtkWidget* source(GtkWidget* view) {
    if (source_ == nullptr) {
      source_ = gtk_invisible_new_for_screen(gtk_widget_get_screen(view));
      g_object_ref_sink(source_);
      g_signal_connect(source_, "drag-begin", G_CALLBACK(&GtkPictureDrag::began), this);
      g_signal_connect(source_, "drag-data-get", G_CALLBACK(&GtkPictureDrag::data_get), this);
    }
    return source_;
  }

  static void began(GtkWidget*, GdkDragContext* context, gpointer) {
    gtk_drag_set_icon_name(context, "image-x-generic", 0, 0);
  }

  // The drop target asks for one of the offered types.
  static void data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer self_data) {
    auto* self = static_cast<GtkPictureDrag*>(self_data);
    if (info == kUriList) {
      gchar* uris[] = {self->uri_.data(), nullptr};
      gtk_selection_data_set_uris(data, uris);
    } else if (info == kPicture) {
      gtk_selection_data_set(data, gdk_atom_intern(self->picture_.mime.c_str(), FALSE), 8,
                             self->picture_.bytes.data(), static_cast<gint>(self->picture_.bytes.size()));
    }
  }

  GtkWidget* source_ = nullptr;
  DraggedPicture picture_;  // kept until the next drag: a target may ask late in the drop
  std::string uri_;
};

}  // namespace

std::unique_ptr<PictureDrag> make_gtk_picture_drag() { return std::make_unique<GtkPictureDrag>(); }

}  // namespace velumo::platform
