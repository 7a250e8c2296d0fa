// The stack-size thread of ports/stack_thread.h over the C runtime's _beginthreadex (a
// CreateThread that also sets up the runtime's per-thread state). The size is the stack's
// reservation (STACK_SIZE_PARAM_IS_A_RESERVATION): without the flag it would be the first
// commit, and the reservation would stay the executable's default of 2 MiB.
#include "ports/stack_thread.h"

#include <windows.h>
#include <process.h>

#include <memory>
#include <string>

namespace velumo::platform {
namespace {

unsigned __stdcall run_boxed_work(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return 0;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  const std::string error = "unable to create thread with " + std::to_string(stack_bytes >> 20) + "MiB stack";
  if (stack_bytes > 0xFFFFFFFFu) return fail(error);
  auto boxed = std::make_unique<std::function<void()>>(std::move(work));
  const std::uintptr_t thread = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_boxed_work,
                                                 boxed.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) return fail(error);
  boxed.release();  // owned by the thread now
  const auto handle = reinterpret_cast<HANDLE>(thread);
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  return {};
}

}  // namespace velumo::platform
