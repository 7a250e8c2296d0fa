# Source lists of the window and web-view queries and the application events (explicit;
# no globbing). Paths are relative to host/. The adapter of their port is the backend's.
set(VELUMO_WINDOW_SOURCES
  src/services/window/window_service.cpp
)
set(VELUMO_WINDOW_TEST_SOURCES
  tests/services/window/window_service_test.cpp
)
