# Source lists of the path, image and menu-accelerator operations (explicit; no globbing).
# Paths are relative to host/.
set(VELUMO_PATHS_SOURCES
  src/services/paths/posix_path.cpp
  src/services/paths/folders.cpp
  src/services/paths/path_calls.cpp
  src/platform/posix/posix_folder_environment.cpp
  src/services/menus/accelerator.cpp
)
set(VELUMO_PATHS_GTK_SOURCES
)
set(VELUMO_PATHS_TEST_SOURCES
  tests/services/paths/posix_path_test.cpp
  tests/services/paths/folders_test.cpp
  tests/services/paths/path_calls_test.cpp
  tests/services/menus/accelerator_test.cpp
)
