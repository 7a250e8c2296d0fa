# libFuzzer targets for the parsers of untrusted bytes. Built only in a build folder of
# their own (clang, -DVELUMO_FUZZ=ON), e.g. `make fuzz`; they need the core library (and the
# backend's file system, for those that work on real files).
option(VELUMO_FUZZ "Build the libFuzzer targets (clang; instruments velumo_core)" OFF)

if(VELUMO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELUMO_FUZZ needs clang (libFuzzer); configure with CXX=clang++-16")
  endif()
  # libstdc++ 12 offers std::expected only when __cpp_concepts reports C++20 concepts.
  # clang 16 implements what <expected> needs (conditionally trivial special members,
  # P0848) but still reports 201907L, so the fuzz build states the value itself.
  # (clang 14 lacks P0848 and cannot compile <expected> at all.)
  set(VELUMO_FUZZ_STD_FIX -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
  set(VELUMO_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

  target_compile_options(velumo_core PUBLIC ${VELUMO_FUZZ_STD_FIX})
  # The library is instrumented for coverage too, or the fuzzer would be blind inside it.
  target_compile_options(velumo_core PRIVATE -fsanitize=fuzzer-no-link ${VELUMO_FUZZ_SANITIZERS})

  set(VELUMO_FUZZ_TARGETS
    asset_request
    bridge_dispatch
    write_options
    glob_scope
    manifest
    semver
    rfc3339
    base64
    minisign
    zip_entry
    installer_command
    url
    menu_calls
  )
  set(VELUMO_FUZZ_EXECUTABLES)
  foreach(name IN LISTS VELUMO_FUZZ_TARGETS)
    add_executable(fuzz_${name} "${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp")
    target_link_libraries(fuzz_${name} PRIVATE velumo_core)
    # The fakes shared with the unit tests (header-only ones), as "support/<name>.h".
    target_include_directories(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VELUMO_FUZZ_SANITIZERS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${VELUMO_FUZZ_SANITIZERS})
    list(APPEND VELUMO_FUZZ_EXECUTABLES fuzz_${name})
  endforeach()
  # The targets that work on real files reach them through the backend's file system
  # (support/system_files.h), instrumented as the core library is.
  target_compile_options(${VELUMO_SYSTEM_FILES_LIBRARY} PRIVATE -fsanitize=fuzzer-no-link ${VELUMO_FUZZ_SANITIZERS})
  foreach(name IN ITEMS bridge_dispatch write_options zip_entry)
    target_sources(fuzz_${name} PRIVATE ${VELUMO_SYSTEM_FILES_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${VELUMO_SYSTEM_FILES_LIBRARY})
  endforeach()
  # The asset target builds its small bundle table at start-up.
  target_link_libraries(fuzz_asset_request PRIVATE velumo::brotlienc)
  # The image decoder: its few sources and gdk-pixbuf, without the rest of the core
  # library (no GTK either). gdk-pixbuf's own loaders are not instrumented.
  add_executable(fuzz_image_decode "${CMAKE_CURRENT_LIST_DIR}/fuzz_image_decode.cpp" ${VELUMO_IMAGE_DECODER_SOURCES})
  target_include_directories(fuzz_image_decode PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../src")
  target_link_libraries(fuzz_image_decode PRIVATE PkgConfig::GDK_PIXBUF)
  target_compile_options(fuzz_image_decode PRIVATE ${VELUMO_FUZZ_STD_FIX} -fsanitize=fuzzer ${VELUMO_FUZZ_SANITIZERS})
  target_link_options(fuzz_image_decode PRIVATE -fsanitize=fuzzer ${VELUMO_FUZZ_SANITIZERS})
  list(APPEND VELUMO_FUZZ_EXECUTABLES fuzz_image_decode)
  add_custom_target(velumo_fuzz DEPENDS ${VELUMO_FUZZ_EXECUTABLES})
endif()
