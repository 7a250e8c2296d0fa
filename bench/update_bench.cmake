# The update benchmark (velumo_bench_update); included by the Linux backend's tests.cmake
# (it drives the libcurl client).
if(VELUMO_BUILD_TESTS)
  add_executable(velumo_bench_update "${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp")
  target_link_libraries(velumo_bench_update PRIVATE velumo_core velumo_linux_curl velumo_linux_posix)
endif()
