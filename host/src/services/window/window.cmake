# Source lists of the window and web-view queries and the application events (explicit;
# no globbing). Paths are relative to host/. The GTK adapter of their port is in
# platform.cmake.
set(VELUMO_WINDOW_SOURCES
  src/services/window/window_service.cpp
)
set(VELUMO_WINDOW_TEST_SOURCES
  tests/services/window/window_service_test.cpp
)
