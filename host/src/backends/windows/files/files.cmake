# files/: the file-system port over Win32 handles (CreateFileW without following reparse
# points, owner-only ACLs, CreateFileMappingW). Paths are relative to host/.
set(VELUMO_WINDOWS_FILES_SOURCES
  src/backends/windows/files/win_handle.cpp
  src/backends/windows/files/win_text.cpp
  src/backends/windows/files/win_owner_only.cpp
  src/backends/windows/files/win_walk.cpp
  src/backends/windows/files/win_file_system.cpp
)
add_library(velumo_windows_files STATIC ${VELUMO_WINDOWS_FILES_SOURCES})
target_link_libraries(velumo_windows_files PUBLIC velumo_core velumo_windows_api)
list(APPEND VELUMO_WINDOWS_ADAPTERS velumo_windows_files)

# The backend's real file system for the tests and fuzz targets that work on real files
# (tests/support/system_files.h), and the library it is in.
set(VELUMO_SYSTEM_FILES_SOURCES tests/backends/windows/files/system_files.cpp)
set(VELUMO_SYSTEM_FILES_LIBRARY velumo_windows_files)
