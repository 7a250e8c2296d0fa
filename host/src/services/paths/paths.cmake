# Source lists of the path operations (explicit; no globbing). Paths are relative to host/.
set(VELUMO_PATHS_SOURCES
  src/services/paths/posix_path.cpp
  src/services/paths/user_dirs.cpp
  src/services/paths/folders.cpp
  src/services/paths/path_calls.cpp
  src/services/paths/paths_service.cpp
)
set(VELUMO_PATHS_TEST_SOURCES
  tests/services/paths/posix_path_test.cpp
  tests/services/paths/user_dirs_test.cpp
  tests/services/paths/folders_test.cpp
  tests/services/paths/path_calls_test.cpp
)
