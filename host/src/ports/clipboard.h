#pragma once
// Port: the system clipboard, holding one picture. The GTK backend implements it in
// backends/linux/gtk/gtk_clipboard.cpp; the bytes stay in the host and are handed over each time
// another program pastes, until another program takes the clipboard.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace velumo::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Takes the clipboard and offers `bytes` under `mime` ("image/png" or "image/jpeg"),
  // exactly as given, once they decode as that type within the image decoder's limits.
  // Main thread. Fails with "the picture cannot be copied: <reason>" (its bytes are not
  // the type, or the decoder's text: too large, cut short …) and the clipboard keeps what
  // it had, or with the backend's text when the clipboard cannot be taken.
  [[nodiscard]] virtual Result<void> put_image(std::string mime, std::vector<std::uint8_t> bytes) = 0;
};

}  // namespace velumo::platform
