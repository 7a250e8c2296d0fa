# Source lists of the tray operations (explicit; no globbing). Paths are relative to host/.
set(VELUMO_TRAY_SOURCES
  src/services/tray/tray_service.cpp
)
set(VELUMO_TRAY_TEST_SOURCES
  tests/services/tray/tray_service_test.cpp
)
