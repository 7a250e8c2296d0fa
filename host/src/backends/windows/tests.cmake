# The Windows backend's adapter tests and the unit tests' Windows side; included by
# host/CMakeLists.txt once the unit-test executable exists. Everything runs under Wine here
# (the toolchain's emulator, scripts/windows/wine.sh), sharded as on Linux.
#
# The adapters' tests join the unit tests, one block per adapter folder; the unit tests
# link the real file system (support/system_files.h) and start-up's thread.
target_sources(velumo_unit_tests PRIVATE ${VELUMO_SYSTEM_FILES_SOURCES})
target_link_libraries(velumo_unit_tests PRIVATE velumo_windows_thread)

# --- files/
target_sources(velumo_unit_tests PRIVATE tests/backends/windows/files/win_file_system_test.cpp)
target_link_libraries(velumo_unit_tests PRIVATE velumo_windows_files)
