# The Windows backend's system adapters (VELUMO_BACKEND=windows): the folder environment
# (known folders), the secret store (DPAPI), the process launcher (CreateProcessW,
# ShellExecuteExW) and their UTF-16 text. Included by backends/windows/windows.cmake (and
# by the adapters' stand-alone test project, tests/backends/windows/system/standalone/): the lists
# name files relative to host/, made absolute here so that either can include it.
get_filename_component(VELUMO_WINDOWS_HOST_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../.." ABSOLUTE)
set(VELUMO_WINDOWS_SYSTEM_SOURCES
  src/backends/windows/system/wide_text.cpp
  src/backends/windows/system/windows_folder_environment.cpp
  src/backends/windows/system/dpapi_secret_store.cpp
  src/backends/windows/system/command_line.cpp
  src/backends/windows/system/child_process.cpp
  src/backends/windows/system/windows_process_launcher.cpp
)
list(TRANSFORM VELUMO_WINDOWS_SYSTEM_SOURCES PREPEND "${VELUMO_WINDOWS_HOST_DIR}/")
add_library(velumo_windows_system STATIC ${VELUMO_WINDOWS_SYSTEM_SOURCES})
# velumo_windows_api (windows.cmake): the W functions only, never the ANSI code page.
target_link_libraries(velumo_windows_system PUBLIC velumo_core velumo_windows_api nlohmann_json::nlohmann_json
  shell32 ole32 crypt32 advapi32)
list(APPEND VELUMO_WINDOWS_ADAPTERS velumo_windows_system)

# Their tests, run under Wine (the toolchain's emulator). The launcher's tests start
# velumo_windows_argv_echo, which must be built into the same folder as the test program
# (CMAKE_BINARY_DIR here): the tests look for it beside themselves.
set(VELUMO_WINDOWS_SYSTEM_TEST_SOURCES
  tests/backends/windows/system/command_line_test.cpp
  tests/backends/windows/system/windows_process_launcher_test.cpp
  tests/backends/windows/system/dpapi_secret_store_test.cpp
  tests/backends/windows/system/windows_folder_environment_test.cpp
)
list(TRANSFORM VELUMO_WINDOWS_SYSTEM_TEST_SOURCES PREPEND "${VELUMO_WINDOWS_HOST_DIR}/")
if(VELUMO_BUILD_TESTS)
  add_executable(velumo_windows_argv_echo ${VELUMO_WINDOWS_HOST_DIR}/tests/backends/windows/system/argv_echo.cpp)
  target_link_libraries(velumo_windows_argv_echo PRIVATE velumo_windows_system)
  target_compile_options(velumo_windows_argv_echo PRIVATE -municode)  # wmain: the runtime's own UTF-16 argv
  target_link_options(velumo_windows_argv_echo PRIVATE -municode)
  set_target_properties(velumo_windows_argv_echo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
endif()
