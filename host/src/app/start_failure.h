#pragma once
// How start-up ends when it cannot go on.
#include <string>

namespace velumo::app {

// Exit status when building the configuration context failed on its thread (it threw, or
// the thread could not be started): 101 is the status a start-up that "panicked" has always
// ended with, and launch scripts and tests tell it apart from 1 (a failure reported with a
// message) by it. Keep the number.
inline constexpr int kContextPanicStatus = 101;

// Prints "Při spouštění aplikace došlo k chybě: <detail>" to stderr and returns 1.
int fatal_start(const std::string& detail);

}  // namespace velumo::app
