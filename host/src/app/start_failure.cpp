/*
 * Reports a failed start on stderr and supplies its exit status.
 */
#include "app/start_failure.h"

#include <cstdio>

namespace velumo::app {

int fatal_start(const std::string& detail) {
  std::fprintf(stderr, "Při spouštění aplikace došlo k chybě: %s\n", detail.c_str());
  return 1;
}

}  // namespace velumo::app
