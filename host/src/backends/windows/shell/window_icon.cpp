/*
 * Copies RGBA pixels into a 32-bit DIB section in BGRA byte order, pairs it with a one-bit mask
 * and has the system build an icon from both.
 */
#include "backends/windows/shell/window_icon.h"

#include <cstring>

namespace velumo::platform::win_shell {

HICON icon_from_rgba(std::span<const std::uint8_t> rgba, int size) {
  // The copy loop relies on this length: a 32×32 icon needs exactly 4096 bytes, and the bitmap
  // holds that many.
  if (size <= 0 || rgba.size() != std::size_t(size) * std::size_t(size) * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  // Rows of 32-bit pixels have no padding, so one running index fits both buffers.
  for (std::size_t at = 0; at < rgba.size(); at += 4) {  // RGBA → BGRA
    pixels[at + 0] = rgba[at + 2];
    pixels[at + 1] = rgba[at + 1];
    pixels[at + 2] = rgba[at + 0];
    pixels[at + 3] = rgba[at + 3];
  }
  // The mask is unused where the colour bitmap has alpha, but an icon needs one.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it made an icon.
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace velumo::platform::win_shell
