# The Linux backend (VELUMO_BACKEND=linux): GTK 3 + WebKitGTK, POSIX, libcurl, D-Bus.
# Source lists are explicit (no globbing); paths are relative to host/. Each adapter folder
# is a library of its own, so that velumo_core links neither GTK/WebKit nor libcurl; the
# ports they implement are the headers in src/ports/. velumo_backend is what the program
# links: the backend's make_ports (ports/ports.h) over all of them. The libraries they use
# are looked up in libraries.cmake; the tests of the adapters are in tests.cmake.
set(VELUMO_LINUX_GTK_SOURCES
  src/backends/linux/gtk/gtk_shell.cpp
  src/backends/linux/gtk/gtk_shell_bridge.cpp
  src/backends/linux/gtk/gtk_shell_navigation.cpp
  src/backends/linux/gtk/gtk_main_loop.cpp
  src/backends/linux/gtk/gtk_dialogs.cpp
  src/backends/linux/gtk/libsecret_store.cpp
  src/backends/linux/gtk/pixbuf_image_decoder.cpp
  # window queries
  src/backends/linux/gtk/gtk_window_queries.cpp
  # desktop service: clipboard, notices, the file manager, dragging the picture out
  src/backends/linux/gtk/gtk_clipboard.cpp
  src/backends/linux/gtk/gdbus_notifier.cpp
  src/backends/linux/gtk/gdbus_file_manager.cpp
  src/backends/linux/gtk/gtk_picture_drag.cpp
  # menus: the window's menu bar and popups
  src/backends/linux/gtk/gtk_menu_widgets.cpp
  src/backends/linux/gtk/gtk_menu_view.cpp
  # tray icons (StatusNotifierItem and its dbusmenu over GDBus)
  src/backends/linux/gtk/gdbus_tray.cpp
  src/backends/linux/gtk/gdbus_tray_menu.cpp
)
# The tray protocol's data without a bus (menu layout, icon pixels): unit-tested alone.
set(VELUMO_LINUX_DBUS_SOURCES
  src/backends/linux/dbus/menu_layout.cpp
  src/backends/linux/dbus/icon_pixels.cpp
)
set(VELUMO_LINUX_POSIX_SOURCES
  src/backends/linux/posix/posix_process_launcher.cpp
  src/backends/linux/posix/posix_folder_environment.cpp
  # the file system: descriptors, the walk without links, the port's adapter
  src/backends/linux/posix/posix_descriptor.cpp
  src/backends/linux/posix/posix_walk.cpp
  src/backends/linux/posix/posix_file_system.cpp
  # start-up's thread with its own stack size (ports/stack_thread.h)
  src/backends/linux/posix/posix_stack_thread.cpp
)
set(VELUMO_LINUX_CURL_SOURCES
  src/backends/linux/curl/curl_http_client.cpp
)

# The automation (test) build does not start update installers: the process launcher
# appends each installer command to this file, which the end-to-end tests read.
if(VELUMO_AUTOMATION AND VELUMO_RECORD_INSTALLERS)
  set(VELUMO_INSTALLER_RECORD "${CMAKE_BINARY_DIR}/installer-launches.jsonl")
endif()

# The tray protocol's data (no bus, no toolkit), which the GTK backend sends over D-Bus.
add_library(velumo_linux_dbus STATIC ${VELUMO_LINUX_DBUS_SOURCES})
target_link_libraries(velumo_linux_dbus PUBLIC velumo_core)

# GTK 3 + WebKitGTK 4.1: the window shell, the main loop, the dialogs, the secret store.
add_library(velumo_linux_gtk STATIC ${VELUMO_LINUX_GTK_SOURCES})
target_link_libraries(velumo_linux_gtk PUBLIC velumo_core velumo_linux_dbus velumo_generated
  PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SECRET)
velumo_precompile(velumo_linux_gtk <gtk/gtk.h> <webkit2/webkit2.h>)
if(VELUMO_AUTOMATION)
  target_compile_definitions(velumo_linux_gtk PRIVATE VELUMO_AUTOMATION=1)
endif()

# POSIX: the process launcher (posix_spawn) and its installer recorder; the folder
# environment (XDG variables, /proc/self/exe); the file system (openat without following
# links, mkdtemp, mmap); the start-up thread (pthread with a stack size).
add_library(velumo_linux_posix STATIC ${VELUMO_LINUX_POSIX_SOURCES})
target_link_libraries(velumo_linux_posix PUBLIC velumo_core)

# libcurl: the updater's HTTP client.
add_library(velumo_linux_curl STATIC ${VELUMO_LINUX_CURL_SOURCES})
target_link_libraries(velumo_linux_curl PUBLIC velumo_core PkgConfig::CURL)

# The backend's make_ports; the test build picks the recording launcher here.
add_library(velumo_backend STATIC src/backends/linux/linux_ports.cpp)
target_link_libraries(velumo_backend PUBLIC velumo_linux_gtk velumo_linux_posix velumo_linux_curl)
if(VELUMO_INSTALLER_RECORD)
  target_compile_definitions(velumo_backend PRIVATE VELUMO_INSTALLER_RECORD="${VELUMO_INSTALLER_RECORD}")
endif()

# The backend's real file system for the tests and fuzz targets that work on real files
# (tests/support/system_files.h), and the library it is in.
set(VELUMO_SYSTEM_FILES_SOURCES tests/backends/linux/posix/system_files.cpp)
set(VELUMO_SYSTEM_FILES_LIBRARY velumo_linux_posix)

# What the image decoder's fuzz target compiles on its own: the decoder and the value types
# it needs, without the rest of the core library (no GTK either).
set(VELUMO_IMAGE_DECODER_SOURCES
  src/backends/linux/gtk/pixbuf_image_decoder.cpp
  src/model/image.cpp
  src/model/image_format.cpp
)
