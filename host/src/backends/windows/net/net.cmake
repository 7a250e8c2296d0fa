# The Windows backend's HTTP client (VELUMO_BACKEND=windows): WinHTTP with the system's
# proxy settings and certificate store, redirects followed hop by hop, libcurl's limits and
# texts. Included by backends/windows/windows.cmake after system/system.cmake (it uses that
# library's UTF-16 text); the lists name files relative to host/, made absolute here.
get_filename_component(VELUMO_WINDOWS_HOST_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../.." ABSOLUTE)
set(VELUMO_WINDOWS_NET_SOURCES
  src/backends/windows/net/redirect_url.cpp
  src/backends/windows/net/exchange_limits.cpp
  src/backends/windows/net/winhttp_errors.cpp
  src/backends/windows/net/winhttp_proxy.cpp
  src/backends/windows/net/winhttp_sessions.cpp
  src/backends/windows/net/winhttp_client.cpp
)
list(TRANSFORM VELUMO_WINDOWS_NET_SOURCES PREPEND "${VELUMO_WINDOWS_HOST_DIR}/")
add_library(velumo_windows_net STATIC ${VELUMO_WINDOWS_NET_SOURCES})
target_link_libraries(velumo_windows_net PUBLIC velumo_windows_system winhttp)
list(APPEND VELUMO_WINDOWS_ADAPTERS velumo_windows_net)

# Their tests, under Wine. The first three need nothing but the test program (the client's
# cases run against servers inside it, over plain http); the HTTPS ones need the local dev
# service and run through VELUMO_WINDOWS_NET_TEST_RUNNER:
#   with_devservice.sh <repository> <emulator> <program> [arguments]
# which starts it (and an untrusted twin and a redirecting server) on free ports, tells the
# program where (VELUMO_TEST_SERVICE, VELUMO_TEST_UNTRUSTED_SERVICE, VELUMO_TEST_REDIRECTOR)
# and stops them after. It needs build/devcerts (make dev-setup) and node.
set(VELUMO_WINDOWS_NET_TEST_SOURCES
  tests/backends/windows/net/redirect_url_test.cpp
  tests/backends/windows/net/exchange_limits_test.cpp
  tests/backends/windows/net/winhttp_client_test.cpp
)
set(VELUMO_WINDOWS_NET_HTTPS_TEST_SOURCES
  tests/backends/windows/net/winhttp_https_test.cpp
)
list(TRANSFORM VELUMO_WINDOWS_NET_TEST_SOURCES PREPEND "${VELUMO_WINDOWS_HOST_DIR}/")
list(TRANSFORM VELUMO_WINDOWS_NET_HTTPS_TEST_SOURCES PREPEND "${VELUMO_WINDOWS_HOST_DIR}/")
set(VELUMO_WINDOWS_NET_TEST_RUNNER "${VELUMO_WINDOWS_HOST_DIR}/tests/backends/windows/net/with_devservice.sh")
