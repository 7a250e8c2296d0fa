# The libraries the Windows backend builds with: the core's cross-built from Debian's source
# packages into the prefix of scripts/windows/setup.sh (`make windows-deps`), found through the
# toolchain file (host/cmake/mingw-w64-x86_64.cmake: pkg-config reads only that prefix and the
# mingw-w64 sysroot, --static); the rest is Windows itself and the WebView2 SDK from NuGet.
# The core's get the same backend-neutral names as on Linux (velumo::brotlidec, velumo::sodium,
# velumo::zip). The build-time tools are the native build's (VELUMO_TOOLS_DIR).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "VELUMO_BACKEND=windows is built with -DCMAKE_TOOLCHAIN_FILE=host/cmake/mingw-w64-x86_64.cmake")
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
add_library(velumo::brotlidec ALIAS PkgConfig::BROTLIDEC)
add_library(velumo::sodium ALIAS PkgConfig::SODIUM)
add_library(velumo::zip ALIAS PkgConfig::LIBZIP)

# The WebView2 SDK's headers and loader (webview2::sdk, webview2_copy_loader()).
include(${PROJECT_SOURCE_DIR}/../scripts/windows/webview2.cmake)
