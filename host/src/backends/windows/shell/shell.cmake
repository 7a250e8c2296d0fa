# The Windows backend's window shell (Win32 + WebView2): its library, its resources and the
# sources of its tests. Included by the backend's windows.cmake (paths are absolute, so that it
# may be included from anywhere). Defines:
#   velumo_windows_shell               the library (run_windows_shell, post_to_main, the main window)
#   velumo_windows_resources(TARGET)   adds the program's icon, manifest and version to an executable
#   velumo_windows_manifest(TARGET)    adds the manifest alone (test programs: DPI, common
#                                      controls 6, UTF-8 code page as the program has them)
#   velumo_windows_shell_tests()       the shell's test programs and their CTest tests (below)
# It needs velumo_core (or the part of it the shell uses) and webview2::sdk; the tests need
# GTest (find_package) and enable_testing().
enable_language(RC)
set(_velumo_shell_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(_velumo_host_dir "${CMAKE_CURRENT_LIST_DIR}/../../../.." ABSOLUTE)
set(VELUMO_WINDOWS_SHELL_TESTS_DIR "${_velumo_host_dir}/tests/backends/windows/shell" CACHE INTERNAL
  "The Windows shell's tests")
set(_velumo_shell_tests "${VELUMO_WINDOWS_SHELL_TESTS_DIR}")

set(VELUMO_WINDOWS_SHELL_SOURCES
  # pure: the app-local origin's requests, web messages, the injected scripts, the window's
  # geometry, the start problems' texts
  ${_velumo_shell_dir}/resource_translation.cpp
  ${_velumo_shell_dir}/web_message.cpp
  ${_velumo_shell_dir}/injected_scripts.cpp
  ${_velumo_shell_dir}/window_geometry.cpp
  ${_velumo_shell_dir}/start_problem.cpp
  # Win32
  ${_velumo_shell_dir}/win_text.cpp
  ${_velumo_shell_dir}/win_main_loop.cpp
  ${_velumo_shell_dir}/window_icon.cpp
  ${_velumo_shell_dir}/frame_theme.cpp
  ${_velumo_shell_dir}/main_window.cpp
  ${_velumo_shell_dir}/data_folder.cpp
  ${_velumo_shell_dir}/single_instance.cpp
  ${_velumo_shell_dir}/start_problem_box.cpp
  # WebView2
  ${_velumo_shell_dir}/webview2_loader.cpp
  ${_velumo_shell_dir}/webview_settings.cpp
  ${_velumo_shell_dir}/stream_reader.cpp
  ${_velumo_shell_dir}/webview_requests.cpp
  ${_velumo_shell_dir}/webview_scripts.cpp
  ${_velumo_shell_dir}/webview_session.cpp
  ${_velumo_shell_dir}/windows_shell.cpp
  # the dialogs port: the common item dialogs and the task dialog, each on a thread of its own
  ${_velumo_shell_dir}/task_dialog.cpp
  ${_velumo_shell_dir}/item_dialog.cpp
  ${_velumo_shell_dir}/win_dialogs.cpp
)
add_library(velumo_windows_shell STATIC ${VELUMO_WINDOWS_SHELL_SOURCES})
# UNICODE: the system's macros (IDC_ARROW and the like) name their wide forms.
target_compile_definitions(velumo_windows_shell PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(velumo_windows_shell PUBLIC velumo_core webview2::sdk
  ole32 oleaut32 uuid shlwapi shcore dwmapi shell32 user32 gdi32 comctl32)

# Tests without a display: the translation, and the web view's glue against test doubles of
# the SDK's interfaces.
set(VELUMO_WINDOWS_SHELL_TEST_SOURCES
  # the doubles of the SDK's interfaces, and the tests' main loop
  ${_velumo_shell_tests}/webview2_doubles.cpp
  ${_velumo_shell_tests}/main_loop_pump.cpp
  ${_velumo_shell_tests}/resource_translation_test.cpp
  ${_velumo_shell_tests}/web_message_test.cpp
  ${_velumo_shell_tests}/window_geometry_test.cpp
  ${_velumo_shell_tests}/start_problem_test.cpp
  ${_velumo_shell_tests}/webview_session_test.cpp
  ${_velumo_shell_tests}/webview_requests_test.cpp
  ${_velumo_shell_tests}/main_loop_test.cpp
  ${_velumo_shell_tests}/data_folder_test.cpp
  ${_velumo_shell_tests}/dialog_setups_test.cpp
)
# Tests of the real window (under Xvfb).
set(VELUMO_WINDOWS_SHELL_WINDOW_TEST_SOURCES
  ${_velumo_shell_tests}/main_window_test.cpp
)
# The shell run alone with a page of nothing (the missing-runtime test starts it), and the
# dialogs port shown alone (dialogs_test.sh answers them with the keyboard under Xvfb).
set(VELUMO_WINDOWS_SHELL_PROBE_SOURCES
  ${_velumo_shell_tests}/shell_probe.cpp
  ${_velumo_shell_tests}/window_texts.cpp
)
set(VELUMO_WINDOWS_DIALOGS_PROBE_SOURCES
  ${_velumo_shell_tests}/dialogs_probe.cpp
  ${_velumo_shell_tests}/window_texts.cpp
)

# The resources, configured from the configuration (product name, version, company).
if(DEFINED VELUMO_CONF_FILE)
  set(_velumo_rc_conf "${VELUMO_CONF_FILE}")
else()
  set(_velumo_rc_conf "${_velumo_host_dir}/velumo.conf.json")
endif()
file(READ "${_velumo_rc_conf}" _velumo_rc_json)
string(JSON VELUMO_RC_PRODUCT GET "${_velumo_rc_json}" productName)
string(JSON VELUMO_RC_VERSION GET "${_velumo_rc_json}" version)
string(JSON VELUMO_RC_COMPANY GET "${_velumo_rc_json}" package authors 0)
string(JSON VELUMO_RC_DESCRIPTION GET "${_velumo_rc_json}" package description)
# A version resource holds four numbers: "1.0.1-beta.2" gives 1,0,1,0.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _velumo_rc_numbers "${VELUMO_RC_VERSION}")
set(VELUMO_RC_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
foreach(_velumo_rc_text VELUMO_RC_PRODUCT VELUMO_RC_VERSION VELUMO_RC_COMPANY VELUMO_RC_DESCRIPTION)
  string(REPLACE "\"" "\"\"" ${_velumo_rc_text} "${${_velumo_rc_text}}")
endforeach()
set(VELUMO_RC_ICON "${_velumo_host_dir}/icons/icon.ico")
set(VELUMO_RC_MANIFEST "${_velumo_shell_dir}/velumo.manifest")
set(VELUMO_WINDOWS_RC_DIR "${CMAKE_CURRENT_BINARY_DIR}/velumo_windows_rc" CACHE INTERNAL "Configured resource scripts of the Windows program")
set(_velumo_rc_out "${VELUMO_WINDOWS_RC_DIR}")
configure_file("${_velumo_shell_dir}/velumo.rc.in" "${_velumo_rc_out}/velumo.rc" @ONLY)
file(CONFIGURE OUTPUT "${_velumo_rc_out}/velumo_manifest.rc"
  CONTENT "#include <windows.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${VELUMO_RC_MANIFEST}\"\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_velumo_rc_conf}")
set_source_files_properties("${_velumo_rc_out}/velumo.rc" PROPERTIES
  OBJECT_DEPENDS "${VELUMO_RC_ICON};${VELUMO_RC_MANIFEST}")
set_source_files_properties("${_velumo_rc_out}/velumo_manifest.rc" PROPERTIES OBJECT_DEPENDS "${VELUMO_RC_MANIFEST}")

function(velumo_windows_resources target)
  target_sources(${target} PRIVATE "${VELUMO_WINDOWS_RC_DIR}/velumo.rc")
endfunction()
function(velumo_windows_manifest target)
  target_sources(${target} PRIVATE "${VELUMO_WINDOWS_RC_DIR}/velumo_manifest.rc")
endfunction()

# The shell's test programs and tests (ctest runs the programs through the toolchain's emulator,
# scripts/windows/wine.sh; those with windows under Xvfb, each test in a virtual display of its
# own, the scripted ones in a private copy of the Wine prefix):
#   velumo_windows_shell_tests      the translation and the glue against the SDK's doubles
#   velumo_windows_window_tests     the real window, at 96 DPI and (window_dpi_test.sh) at 144
#   velumo_windows_missing_runtime  the message box without a runtime or without the loader
#   velumo_windows_dialogs          the item dialogs and the task dialog, answered by keyboard
function(velumo_windows_shell_tests)
  set(tests "${VELUMO_WINDOWS_SHELL_TESTS_DIR}")
  get_filename_component(tests_root "${tests}/../../.." ABSOLUTE)

  add_executable(velumo_windows_shell_tests ${VELUMO_WINDOWS_SHELL_TEST_SOURCES})
  target_include_directories(velumo_windows_shell_tests PRIVATE "${tests_root}")
  target_link_libraries(velumo_windows_shell_tests PRIVATE velumo_windows_shell GTest::gmock_main)
  velumo_windows_manifest(velumo_windows_shell_tests)
  add_test(NAME velumo_windows_shell_tests COMMAND velumo_windows_shell_tests --gtest_brief=1)

  add_executable(velumo_windows_window_tests ${VELUMO_WINDOWS_SHELL_WINDOW_TEST_SOURCES})
  target_link_libraries(velumo_windows_window_tests PRIVATE velumo_windows_shell GTest::gmock_main)
  velumo_windows_manifest(velumo_windows_window_tests)
  add_test(NAME velumo_windows_window_tests COMMAND xvfb-run -a -s "-screen 0 1920x1080x24"
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velumo_windows_window_tests> --gtest_brief=1)
  add_test(NAME velumo_windows_window_dpi COMMAND bash "${tests}/window_dpi_test.sh"
    $<TARGET_FILE:velumo_windows_window_tests>)

  add_executable(velumo_windows_shell_probe WIN32 ${VELUMO_WINDOWS_SHELL_PROBE_SOURCES})
  target_link_libraries(velumo_windows_shell_probe PRIVATE velumo_windows_shell)
  velumo_windows_resources(velumo_windows_shell_probe)
  webview2_copy_loader(velumo_windows_shell_probe)
  add_test(NAME velumo_windows_missing_runtime COMMAND bash "${tests}/missing_runtime_test.sh"
    $<TARGET_FILE:velumo_windows_shell_probe>)

  add_executable(velumo_windows_dialogs_probe ${VELUMO_WINDOWS_DIALOGS_PROBE_SOURCES})
  target_link_libraries(velumo_windows_dialogs_probe PRIVATE velumo_windows_shell)
  velumo_windows_manifest(velumo_windows_dialogs_probe)
  add_test(NAME velumo_windows_dialogs COMMAND bash "${tests}/dialogs_test.sh"
    $<TARGET_FILE:velumo_windows_dialogs_probe>)
  # A window that the keys did not close ends its test, not the whole run.
  set_tests_properties(velumo_windows_window_tests velumo_windows_window_dpi velumo_windows_missing_runtime
    velumo_windows_dialogs PROPERTIES TIMEOUT 300)
endfunction()
