# Source lists of the process service (explicit; no globbing). Paths are relative to host/.
# The launcher it drives is a port (ports/process_launcher.h).
set(VELUMO_PROCESS_SOURCES
  src/services/process/exit_controller.cpp
  src/services/process/process_service.cpp
)
set(VELUMO_PROCESS_TEST_SOURCES
  tests/services/process/exit_controller_test.cpp
)
