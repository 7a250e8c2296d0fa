# The update benchmark (velumo_bench_update); included at the end of host/CMakeLists.txt's
# processing (deferred from the updater's source list), once velumo_core exists.
if(VELUMO_BUILD_TESTS)
  add_executable(velumo_bench_update "${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp")
  target_link_libraries(velumo_bench_update PRIVATE velumo_core)
endif()
