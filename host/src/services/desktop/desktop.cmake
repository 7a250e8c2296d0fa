# Source lists of the desktop service (explicit; no globbing). Paths are relative to host/.
set(VELUMO_DESKTOP_SOURCES
  src/services/desktop/desktop_service.cpp
  src/services/desktop/image_copy.cpp
  src/services/desktop/notice_limit.cpp
  src/services/desktop/notice_text.cpp
  src/services/desktop/show_saved_file.cpp
  src/services/desktop/drag_files.cpp
)
set(VELUMO_DESKTOP_TEST_SOURCES
  tests/services/desktop/desktop_service_test.cpp
)
