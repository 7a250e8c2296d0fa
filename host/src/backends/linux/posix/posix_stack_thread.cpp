// The stack-size thread of ports/stack_thread.h over POSIX threads.
#include "ports/stack_thread.h"

#include <pthread.h>

#include <memory>
#include <string>

namespace velumo::platform {
namespace {

// Takes ownership of the boxed function, so it is freed on the new thread once the work returns.
void* run_boxed_work(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  // Whole MiB, rounded down: 8,388,608 bytes reads "8MiB".
  const std::string error = "unable to create thread with " + std::to_string(stack_bytes >> 20) + "MiB stack";
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail(error);
  const bool sized = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  auto boxed = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  const bool created = sized && pthread_create(&thread, &attr, run_boxed_work, boxed.get()) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return fail(error);
  // The thread may already have freed the function; release only forgets the pointer and does not
  // touch it. Had creation failed, boxed would have freed it.
  boxed.release();  // owned by the thread now
  // Joining before returning lets work refer to the caller's locals.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velumo::platform
