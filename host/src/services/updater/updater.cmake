# Source lists of the updater service and the process service (explicit; no globbing).
# Paths are relative to host/.
set(VELUMO_UPDATER_SOURCES
  src/services/process/exit_controller.cpp
  src/services/process/process_service.cpp
  src/services/updater/base64.cpp
  src/services/updater/check.cpp
  src/platform/curl/curl_http_client.cpp
  src/services/updater/download.cpp
  src/services/updater/endpoint_template.cpp
  src/services/updater/file_out.cpp
  src/platform/http_client.cpp
  src/services/updater/install.cpp
  src/services/updater/installer_command.cpp
  src/services/updater/json_read.cpp
  src/services/updater/manifest.cpp
  src/services/updater/minisign.cpp
  src/services/updater/package_tool.cpp
  src/services/updater/rfc3339.cpp
  src/services/updater/semver.cpp
  src/services/updater/settings.cpp
  src/services/updater/updater_context.cpp
  src/services/updater/updater_service.cpp
  src/services/updater/url.cpp
  src/services/updater/zip_extract.cpp
)
set(VELUMO_UPDATER_TEST_SOURCES
  tests/services/updater/base64_test.cpp
  tests/services/updater/check_test.cpp
  tests/platform/curl/curl_http_client_test.cpp
  tests/services/updater/download_test.cpp
  tests/services/process/exit_controller_test.cpp
  tests/services/updater/install_test.cpp
  tests/services/updater/linux_update_test.cpp
  tests/services/updater/manifest_test.cpp
  tests/services/updater/minisign_test.cpp
  tests/services/updater/rfc3339_test.cpp
  tests/services/updater/semver_test.cpp
  tests/services/updater/service_test.cpp
  tests/services/updater/settings_test.cpp
  tests/support/test_support.cpp
  tests/services/updater/url_test.cpp
  tests/platform/posix/posix_process_launcher_test.cpp
  src/platform/posix/posix_process_launcher.cpp
)

# The automation (test) build does not start update installers: the process launcher
# appends each installer command to this file, which the end-to-end tests read.
if(VELUMO_AUTOMATION AND VELUMO_RECORD_INSTALLERS)
  set(VELUMO_INSTALLER_RECORD "${CMAKE_BINARY_DIR}/installer-launches.jsonl")
  set_source_files_properties(src/platform/posix/posix_process_launcher.cpp PROPERTIES
    COMPILE_DEFINITIONS "VELUMO_INSTALLER_RECORD=\"${VELUMO_INSTALLER_RECORD}\"")
endif()

# The update benchmark needs velumo_core, which is defined after this list is read.
cmake_language(DEFER CALL include "${PROJECT_SOURCE_DIR}/../bench/update_bench.cmake")
