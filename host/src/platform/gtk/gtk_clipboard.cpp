// The clipboard port on GTK 3: the picture is offered with gtk_clipboard_set_with_data, so
// the bytes stay in this process and are handed to each program that pastes, until
// another program takes the clipboard (GTK then calls the clear function, which frees
// them).
#include <gtk/gtk.h>

#include "platform/clipboard.h"
#include "platform/gtk/gtk_adapters.h"

namespace velumo::platform {
namespace {

struct Offer {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// A JPEG offered as image/png too (many programs paste only PNG): converted when asked
// for, so copying stays as cheap as handing over the bytes.
void set_as_png(GtkSelectionData* selection, const Offer& offer) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(offer.mime.c_str(), nullptr);
  if (loader == nullptr) return;
  const bool read = gdk_pixbuf_loader_write(loader, offer.bytes.data(), offer.bytes.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  gchar* png = nullptr;
  gsize size = 0;
  if (pixbuf != nullptr && gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8,
                           reinterpret_cast<const guchar*>(png), static_cast<gint>(size));
    g_free(png);
  }
  if (!read) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
}

// Main thread (GTK calls it when a program pastes).
void hand_over(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto& offer = *static_cast<const Offer*>(data);
  if (info == 0) {
    gtk_selection_data_set(selection, gdk_atom_intern(offer.mime.c_str(), FALSE), 8, offer.bytes.data(),
                           static_cast<gint>(offer.bytes.size()));
  } else {
    set_as_png(selection, offer);
  }
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<Offer*>(data); }

class GtkClipboardPort : public Clipboard {
 public:
  Result<void> put_image(std::string mime, std::vector<std::uint8_t> bytes) override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const bool jpeg = mime == "image/jpeg";
    auto* offer = new Offer{std::move(mime), std::move(bytes)};
    GtkTargetEntry targets[] = {
        {const_cast<gchar*>(offer->mime.c_str()), 0, 0},
        {const_cast<gchar*>("image/png"), 0, 1},
    };
    // GTK owns `offer` from here when it accepts it: the clear function frees it.
    if (!gtk_clipboard_set_with_data(clipboard, targets, jpeg ? 2 : 1, hand_over, forget, offer)) {
      delete offer;
      return fail("the clipboard could not be taken");
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_gtk_clipboard() { return std::make_unique<GtkClipboardPort>(); }

}  // namespace velumo::platform
