# The Linux backend's adapter tests; included by host/CMakeLists.txt once the unit-test
# executable exists.
#
# The adapters that run without a display join the unit tests: the process launcher, the
# file system (also the one the services' tests work on real files with), the HTTP client
# (against a local server), the tray protocol's data, and the image decoder (gdk-pixbuf's
# real loaders on real files; gdk-pixbuf alone, nothing else of GTK).
target_sources(velumo_unit_tests PRIVATE
  tests/backends/linux/posix/posix_process_launcher_test.cpp
  tests/backends/linux/posix/posix_file_system_test.cpp
  ${VELUMO_SYSTEM_FILES_SOURCES}
  tests/backends/linux/curl/curl_http_client_test.cpp
  tests/backends/linux/dbus/menu_layout_test.cpp
  tests/backends/linux/dbus/icon_pixels_test.cpp
  tests/backends/linux/gtk/pixbuf_image_decoder_test.cpp
  src/backends/linux/gtk/pixbuf_image_decoder.cpp
)
target_link_libraries(velumo_unit_tests PRIVATE
  velumo_linux_posix velumo_linux_curl velumo_linux_dbus PkgConfig::GDK_PIXBUF)

# The fs service on what only POSIX systems put in a page's reach: a FIFO swapped in for a
# granted file, symbolic links swapped in by another process, permission bits from the
# "mode" option, /dev/full. Windows has no FIFOs or device files in its file system, and a
# symbolic link there needs a privilege (Wine cannot make one at all); its owner-only ACLs
# are checked by the Windows file system's own tests.
target_sources(velumo_unit_tests PRIVATE tests/services/fs/fs_posix_test.cpp)

# The image operations that decode, with this backend's real decoder (gdk-pixbuf) on a real
# picture; the Windows backend has no decoder of its own yet.
target_sources(velumo_unit_tests PRIVATE tests/services/images/image_decode_calls_test.cpp)

# The GTK adapters that can run without a display, in a binary of their own (it links GTK):
# the tray on a private session bus (dbus-daemon, started by GTestDBus).
add_executable(velumo_gtk_tests tests/backends/linux/gtk/gdbus_tray_test.cpp)
target_include_directories(velumo_gtk_tests PRIVATE tests)
target_link_libraries(velumo_gtk_tests PRIVATE velumo_linux_gtk GTest::gtest_main)
velumo_add_test_shards(velumo_gtk_tests 1)

# The update benchmark drives the libcurl client against a local server.
include(../bench/update_bench.cmake)
