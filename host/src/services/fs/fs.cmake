# Source lists of the fs service (explicit; no globbing). Paths are relative to host/.
set(VELUMO_FS_SOURCES
  src/services/fs/fs_path.cpp
  src/services/fs/fs_service.cpp
  src/services/fs/line_reader.cpp
  src/services/fs/write_file.cpp
  src/services/fs/scoped_open.cpp
)
set(VELUMO_FS_TEST_SOURCES
  tests/services/fs/fs_path_test.cpp
  tests/services/fs/fs_service_test.cpp
  tests/services/fs/line_reader_test.cpp
  tests/services/fs/write_file_test.cpp
)
