/*
 * Builds the configuration context on a thread with a large stack and turns each failure into an
 * exit status. The outcome comes back through two locals that the thread's function fills by
 * reference.
 */
#include "app/load_config.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "app/start_failure.h"
#include "ports/stack_thread.h"
#include "core/window_icon.h"

namespace velumo::app {
namespace {

// 8 × 1,048,576 = 8,388,608 bytes.
constexpr std::size_t kContextStack = 8u << 20;

}  // namespace

std::expected<ConfigContext, int> load_config(std::string_view installer_stamp) {
  std::optional<Result<ConfigContext>> built;
  bool panicked = false;
  auto thread = platform::run_on_thread_with_stack(kContextStack, [&] {
    // Exceptions are caught here, inside the function the thread runs, and only a flag is carried
    // back to the caller.
    try {
      built = build_config_context(assets::embedded_bundle(), window_icon_rgba(), installer_stamp);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "generated context panicked during creation: %s\n", e.what());
      panicked = true;
    } catch (...) {
      std::fprintf(stderr, "generated context panicked during creation\n");
      panicked = true;
    }
  });
  if (!thread) {
    std::fprintf(stderr, "%s\n", thread.error().message.c_str());
    return std::unexpected(kContextPanicStatus);
  }
  // Must come before the dereference below: `built` is still empty when the build threw.
  if (panicked || !built) return std::unexpected(kContextPanicStatus);
  // The optional tells whether the build finished, the Result inside it whether it succeeded.
  if (!*built) return std::unexpected(fatal_start(built->error().message));
  return std::move(**built);
}

}  // namespace velumo::app
