#include "backends/linux/gtk/pixbuf_image_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/image_format.h"

namespace velumo::platform {
namespace {

struct LoaderState {
  const ImageDecoder::SizeCheck* admit = nullptr;  // the caller's check, when given
  std::optional<Error> refused;  // the size check's verdict, when it refused
  std::vector<bool> rows;        // rows the loader reported as decoded
};

// gdk-pixbuf's PNG and JPEG loaders close without an error on data that ends early and
// leave the missing rows as they were; the rows they report decoded tell them apart.
void on_area_updated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
  auto& rows = static_cast<LoaderState*>(data)->rows;
  for (gint row = std::max(y, 0); row < y + height; ++row) {
    if (static_cast<std::size_t>(row) >= rows.size()) rows.resize(static_cast<std::size_t>(row) + 1, false);
    rows[static_cast<std::size_t>(row)] = true;
  }
}

// Asked by the loader once the header is read, before any pixel memory exists. Setting the
// size to 0×0 is gdk-pixbuf's way of telling the format module to stop there.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  const auto w = static_cast<std::uint32_t>(std::max(width, 0));
  const auto h = static_cast<std::uint32_t>(std::max(height, 0));
  auto allowed = images::check_image_size(w, h);
  if (allowed && state->admit && *state->admit) allowed = (*state->admit)(w, h);
  if (allowed) return;
  state->refused = allowed.error();
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Straight-alpha RGBA rows without padding, from a pixbuf of 8-bit RGB or RGBA.
Result<images::Image> to_image(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (channels != 3 && channels != 4) || width <= 0 || height <= 0)
    return fail("the image decoder gave a picture in an unexpected layout");
  if (auto size = images::check_image_size(width, height); !size) return std::unexpected(size.error());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  images::Image image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  std::uint8_t* out = image.rgba.data();
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, row += channels, out += 4) {
      out[0] = row[0];
      out[1] = row[1];
      out[2] = row[2];
      out[3] = channels == 4 ? row[3] : 0xFF;
    }
  }
  return image;
}

}  // namespace

Result<images::Image> PixbufImageDecoder::decode(std::span<const std::uint8_t> bytes, const SizeCheck& admit) const {
  auto format = images::sniff_image_format(bytes);
  if (!format) return std::unexpected(format.error());
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(
      gdk_pixbuf_loader_new_with_type(std::string(*format).c_str(), &error), g_object_unref);
  if (!loader) return fail(take_message(error, "the image decoder could not be created"));
  LoaderState state;
  state.admit = &admit;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &state);
  // Row by row only in the formats that decode top to bottom; a GIF frame or an icon may
  // cover less than the picture and still be whole.
  const bool count_rows = *format == "png" || *format == "jpeg";
  if (count_rows) g_signal_connect(loader.get(), "area-updated", G_CALLBACK(on_area_updated), &state);

  // gsize may be narrower than the span on no platform we build for, but write in pieces
  // that fit anyway.
  bool written = true;
  for (std::size_t offset = 0; offset < bytes.size() && written;) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, std::numeric_limits<gint>::max());
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, piece, &error);
    offset += piece;
  }
  // Close in every case: a loader finalised unclosed warns, and closing reports truncation.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
  if (state.refused) {
    if (error) g_error_free(error);
    if (close_error) g_error_free(close_error);
    return std::unexpected(*state.refused);
  }
  if (!written) return fail(take_message(error, "the image could not be decoded"));
  if (!closed) return fail(take_message(close_error, "the image could not be decoded"));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return fail("the image decoder gave no picture");
  if (count_rows) {
    const auto height = static_cast<std::size_t>(std::max(gdk_pixbuf_get_height(pixbuf), 0));
    std::size_t decoded = 0;
    for (std::size_t row = 0; row < std::min(height, state.rows.size()); ++row) decoded += state.rows[row];
    if (decoded < height)
      return fail("the image data ends early: " + std::to_string(decoded) + " of " + std::to_string(height) +
                  " rows were decoded");
  }
  return to_image(pixbuf);
}

}  // namespace velumo::platform
