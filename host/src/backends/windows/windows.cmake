# The Windows backend (VELUMO_BACKEND=windows): Win32, WebView2, WinHTTP, built with
# mingw-w64 (host/cmake/mingw-w64-x86_64.cmake). Source lists are explicit (no globbing);
# paths are relative to host/. Each adapter folder is a library of its own, made by the
# fragment <folder>/<folder>.cmake, which adds its library to VELUMO_WINDOWS_ADAPTERS;
# velumo_backend is what the program links: the backend's make_ports (ports/ports.h) over
# all of them. The libraries they use are looked up in libraries.cmake; the tests of the
# adapters are in tests.cmake.

# What every adapter compiles against: the Windows headers without their min/max macros
# and rarely used parts, the wide-character API.
add_library(velumo_windows_api INTERFACE)
target_compile_definitions(velumo_windows_api INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

set(VELUMO_WINDOWS_ADAPTERS)
# --- the adapter folders, one fragment each -------------------------------------------------
include(src/backends/windows/files/files.cmake)
# --------------------------------------------------------------------------------------------

# Start-up's thread with its own stack size (ports/stack_thread.h), which velumo_app calls.
add_library(velumo_windows_thread STATIC src/backends/windows/windows_stack_thread.cpp)
target_link_libraries(velumo_windows_thread PUBLIC velumo_core velumo_windows_api)

# The backend's make_ports.
add_library(velumo_backend STATIC src/backends/windows/windows_ports.cpp)
target_link_libraries(velumo_backend PUBLIC ${VELUMO_WINDOWS_ADAPTERS} velumo_windows_thread)
