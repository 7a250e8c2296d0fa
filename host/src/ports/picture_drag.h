#pragma once
// Port: dragging the picture out of the window to other programs. The GTK backend
// implements it in backends/linux/gtk/gtk_picture_drag.cpp; the page asks for it from its
// dragstart (which it cancels, so the engine starts no drag of its own).
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace velumo::platform {

struct DraggedPicture {
  std::string path;                 // absolute: a file holding exactly `bytes`
  std::string mime;                 // "image/png" or "image/jpeg"
  std::vector<std::uint8_t> bytes;  // the picture as the service sent it
};

class PictureDrag {
 public:
  virtual ~PictureDrag() = default;
  // Starts a drag (copy) from the main window under the pointer, offering the file as
  // text/uri-list and the bytes as `mime`, while the first mouse button is still held.
  // Fails with "the mouse button was released before the drag began" (the drag would
  // follow the pointer until the next click) or "there is no window to drag from".
  // Main thread.
  [[nodiscard]] virtual Result<void> start(DraggedPicture picture) = 0;
};

}  // namespace velumo::platform
