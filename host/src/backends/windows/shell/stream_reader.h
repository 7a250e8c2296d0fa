#pragma once
// Reading a request body (an IStream of the web view) without holding the main thread: a
// raw-body call brings megabytes (a picture to write). The stream is marshalled to a thread
// of its own, read there in large chunks, and the bytes come back through the main loop.
#include <objidl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "backends/windows/shell/com_handler.h"
#include "core/result.h"

namespace velumo::platform::win_shell {

using StreamRead = std::function<void(Result<std::vector<std::uint8_t>>)>;

// Reads `stream` to its end, here and now. Fails with "failed to read the request body:
// <system's text>" (also when it is too large to hold in memory).
[[nodiscard]] Result<std::vector<std::uint8_t>> read_whole_stream(IStream* stream);

// Main thread (a single-threaded COM apartment). Reads `stream` to its end on a new thread
// and calls `done` once, on the main thread, with the bytes or the error. When the stream
// cannot be handed to another thread it is read here instead.
void read_stream_off_main(ComPtr<IStream> stream, StreamRead done);

}  // namespace velumo::platform::win_shell
