// The clipboard port on GTK 3: the picture is offered with gtk_clipboard_set_with_data, so
// the bytes stay in this process and are handed to each program that pastes, until
// another program takes the clipboard (GTK then calls the clear function, which frees
// them). A picture is offered only when its bytes decode as the type named, with the
// image decoder's size limits (model/image.h): another program must never be
// handed what it cannot read, or made to decode a picture far larger than its file.
#include <gtk/gtk.h>

#include <string_view>

#include "ports/clipboard.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/pixbuf_image_decoder.h"
#include "model/image_format.h"

namespace velumo::platform {
namespace {

struct Offer {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// "png" for image/png, "jpeg" for image/jpeg: the loader the bytes must choose.
std::string_view format_of(const std::string& mime) { return mime == "image/png" ? "png" : "jpeg"; }

// Whether `bytes` are a whole picture of `mime`'s type within the decoder's limits. The
// decode is done on the main thread once per copy; its pixels are dropped at once.
Result<void> check_decodes(const std::string& mime, std::span<const std::uint8_t> bytes) {
  auto format = images::sniff_image_format(bytes);
  if (!format || *format != format_of(mime))
    return fail("the picture cannot be copied: its bytes are not " + mime);
  auto image = PixbufImageDecoder().decode(bytes);
  if (!image) return fail("the picture cannot be copied: " + image.error().message);
  return {};
}

// A JPEG offered as image/png too (many programs paste only PNG): converted when asked
// for, so copying stays as cheap as handing over the bytes. Decoded by the same decoder,
// so the size limits hold here as well.
void set_as_png(GtkSelectionData* selection, const Offer& offer) {
  auto image = PixbufImageDecoder().decode(offer.bytes);
  if (!image) return;  // checked at the copy; nothing is handed over if it fails now
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image->width), static_cast<int>(image->height),
                                               static_cast<int>(image->width) * 4, nullptr, nullptr);
  gchar* png = nullptr;
  gsize size = 0;
  if (pixbuf != nullptr && gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8,
                           reinterpret_cast<const guchar*>(png), static_cast<gint>(size));
    g_free(png);
  }
  if (pixbuf != nullptr) g_object_unref(pixbuf);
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
    if (mime != "image/png" && mime != "image/jpeg") return fail("the picture cannot be copied: " + mime + " is not offered");
    VELUMO_TRY_VOID(check_decodes(mime, bytes));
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
