# The Linux backend (VELUMO_BACKEND=linux): GTK 3 + WebKitGTK, POSIX, libcurl, D-Bus.
# Source lists are explicit (no globbing); paths are relative to host/. Each adapter folder
# is a library of its own, so that velumo_core links neither GTK/WebKit nor libcurl; the
# ports they implement are the headers in src/platform/. velumo_backend is what the program
# links: the backend's make_ports (platform/ports.h) over all of them.
set(VELUMO_PLATFORM_GTK_SOURCES
  src/platform/gtk/gtk_shell.cpp
  src/platform/gtk/gtk_shell_bridge.cpp
  src/platform/gtk/gtk_shell_navigation.cpp
  src/platform/gtk/gtk_main_loop.cpp
  src/platform/gtk/gtk_dialogs.cpp
  src/platform/gtk/libsecret_store.cpp
  src/platform/gtk/pixbuf_image_decoder.cpp
  # window queries
  src/platform/gtk/gtk_window_queries.cpp
  # desktop service: clipboard, notices, the file manager, dragging the picture out
  src/platform/gtk/gtk_clipboard.cpp
  src/platform/gtk/gdbus_notifier.cpp
  src/platform/gtk/gdbus_file_manager.cpp
  src/platform/gtk/gtk_picture_drag.cpp
  # menus: the window's menu bar and popups
  src/platform/gtk/gtk_menu_widgets.cpp
  src/platform/gtk/gtk_menu_view.cpp
  # tray icons (StatusNotifierItem and its dbusmenu over GDBus)
  src/platform/gtk/gdbus_tray.cpp
  src/platform/gtk/gdbus_tray_menu.cpp
)
# The tray protocol's data without a bus (menu layout, icon pixels): unit-tested alone.
set(VELUMO_PLATFORM_DBUS_SOURCES
  src/platform/dbus/menu_layout.cpp
  src/platform/dbus/icon_pixels.cpp
)
set(VELUMO_PLATFORM_POSIX_SOURCES
  src/platform/posix/posix_process_launcher.cpp
  src/platform/posix/posix_folder_environment.cpp
)
set(VELUMO_PLATFORM_CURL_SOURCES
  src/platform/curl/curl_http_client.cpp
)
set(VELUMO_PLATFORM_TEST_SOURCES
  tests/platform/posix/posix_process_launcher_test.cpp
  tests/platform/curl/curl_http_client_test.cpp
  tests/platform/dbus/menu_layout_test.cpp
  tests/platform/dbus/icon_pixels_test.cpp
)
set(VELUMO_PLATFORM_GTK_TEST_SOURCES
  tests/platform/gtk/gdbus_tray_test.cpp
)

# The automation (test) build does not start update installers: the process launcher
# appends each installer command to this file, which the end-to-end tests read.
if(VELUMO_AUTOMATION AND VELUMO_RECORD_INSTALLERS)
  set(VELUMO_INSTALLER_RECORD "${CMAKE_BINARY_DIR}/installer-launches.jsonl")
endif()

# The tray protocol's data (no bus, no toolkit), which the GTK backend sends over D-Bus.
add_library(velumo_platform_dbus STATIC ${VELUMO_PLATFORM_DBUS_SOURCES})
target_link_libraries(velumo_platform_dbus PUBLIC velumo_core)

# GTK 3 + WebKitGTK 4.1: the window shell, the main loop, the dialogs, the secret store.
add_library(velumo_platform_gtk STATIC ${VELUMO_PLATFORM_GTK_SOURCES})
target_link_libraries(velumo_platform_gtk PUBLIC velumo_core velumo_platform_dbus velumo_generated
  PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SECRET)
velumo_precompile(velumo_platform_gtk <gtk/gtk.h> <webkit2/webkit2.h>)
if(VELUMO_AUTOMATION)
  target_compile_definitions(velumo_platform_gtk PRIVATE VELUMO_AUTOMATION=1)
endif()

# POSIX: the process launcher (posix_spawn) and its installer recorder; the folder
# environment (XDG variables, /proc/self/exe).
add_library(velumo_platform_posix STATIC ${VELUMO_PLATFORM_POSIX_SOURCES})
target_link_libraries(velumo_platform_posix PUBLIC velumo_core)

# libcurl: the updater's HTTP client.
add_library(velumo_platform_curl STATIC ${VELUMO_PLATFORM_CURL_SOURCES})
target_link_libraries(velumo_platform_curl PUBLIC velumo_core PkgConfig::CURL)

# The backend's make_ports; the test build picks the recording launcher here.
add_library(velumo_backend STATIC src/platform/linux/linux_ports.cpp)
target_link_libraries(velumo_backend PUBLIC velumo_platform_gtk velumo_platform_posix velumo_platform_curl)
if(VELUMO_INSTALLER_RECORD)
  target_compile_definitions(velumo_backend PRIVATE VELUMO_INSTALLER_RECORD="${VELUMO_INSTALLER_RECORD}")
endif()
# The adapters the unit tests run without a display.
set(VELUMO_BACKEND_TEST_LIBRARIES velumo_platform_posix velumo_platform_curl velumo_platform_dbus)
