/*
 * Reads a COM stream into one byte vector, on the calling thread or on a detached one.
 * read_stream_off_main marshals the stream, the new thread unmarshals and reads it, and
 * post_to_main carries the result to `done`. If marshalling or starting the thread fails, the
 * caller's thread reads, and `done` runs before the function returns.
 */
#include "backends/windows/shell/stream_reader.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "backends/windows/shell/win_main_loop.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {
namespace {

constexpr ULONG kChunkBytes = 4u << 20;

Result<std::vector<std::uint8_t>> body_read_failed(HRESULT result) {
  return fail("failed to read the request body: " + hresult_text(result));
}

}  // namespace

Result<std::vector<std::uint8_t>> read_whole_stream(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  try {
    for (;;) {
      const std::size_t had = bytes.size();
      // Grows by a full chunk, then is cut back to what arrived: a first read that gets 1 MiB of
      // the 4 MiB asked leaves 1 MiB. Such a short read alone does not end the loop.
      bytes.resize(had + kChunkBytes);
      ULONG got = 0;
      const HRESULT read = stream->Read(bytes.data() + had, kChunkBytes, &got);
      bytes.resize(had + got);
      if (FAILED(read)) return body_read_failed(read);
      // S_FALSE, or nothing read: the end.
      if (read == S_FALSE || got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    return body_read_failed(E_OUTOFMEMORY);
  }
  return bytes;
}

void read_stream_off_main(ComPtr<IStream> stream, StreamRead done) {
  IStream* marshalled = nullptr;
  const HRESULT handed = CoMarshalInterThreadInterfaceInStream(IID_IStream, stream.Get(), &marshalled);
  if (FAILED(handed)) {
    done(read_whole_stream(stream.Get()));
    return;
  }
  // Shared because the catch below must still reach `done` when the thread cannot start.
  auto shared_done = std::make_shared<StreamRead>(std::move(done));
  try {
    std::thread([marshalled, shared_done]() mutable {
      Result<std::vector<std::uint8_t>> bytes = body_read_failed(E_FAIL);
      // The thread needs an apartment of its own to unmarshal in; CoUninitialize below runs only
      // if this succeeded, which keeps the calls paired.
      const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      ComPtr<IStream> here;
      const HRESULT unmarshalled =
          CoGetInterfaceAndReleaseStream(marshalled, IID_IStream, reinterpret_cast<void**>(here.GetAddressOf()));
      if (SUCCEEDED(unmarshalled)) {
        bytes = read_whole_stream(here.Get());
      } else {
        bytes = body_read_failed(unmarshalled);
      }
      here.Reset();  // before the apartment goes
      if (SUCCEEDED(apartment)) CoUninitialize();
      post_to_main([shared_done, bytes = std::move(bytes)]() mutable { (*shared_done)(std::move(bytes)); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: take the stream back and read it here.
    ComPtr<IStream> back;
    // Called to release the marshalling stream, which would otherwise leak; the read uses the
    // original pointer, valid on this thread.
    CoGetInterfaceAndReleaseStream(marshalled, IID_IStream, reinterpret_cast<void**>(back.GetAddressOf()));
    (*shared_done)(read_whole_stream(stream.Get()));
  }
}

}  // namespace velumo::platform::win_shell
