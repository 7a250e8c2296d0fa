# Source lists of the platform backends (explicit; no globbing). Paths are relative to host/.
# Each backend is a library of its own, so that velumo_core links neither GTK/WebKit nor
# libcurl; the ports they implement are the headers in src/platform/.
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
  # desktop service: clipboard, notices
  src/platform/gtk/gtk_clipboard.cpp
  src/platform/gtk/gdbus_notifier.cpp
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
