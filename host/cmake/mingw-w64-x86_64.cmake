# Toolchain file of the 64-bit Windows build:
#   cmake -S host -B build/win -DCMAKE_TOOLCHAIN_FILE=host/cmake/mingw-w64-x86_64.cmake
# mingw-w64 GCC with the posix thread model and a fully static runtime (libgcc, libstdc++ and
# winpthread linked in: a program needs only system DLLs, and WebView2Loader.dll beside it);
# the third-party libraries from the prefix that scripts/windows/setup.sh cross-builds
# (build/windows/deps, or -DVELUMO_WINDOWS_DEPS=DIR), found there and in the mingw-w64 sysroot
# only, never among the host's; test programs run under Wine in the project's prefix
# (scripts/windows/wine.sh is the emulator, so ctest runs the .exe files as they are).
# Read again as the rules override (below), after CMake's platform files, which put import
# libraries (.dll.a) first: static libraries first again (libz.a, not the sysroot's libz.dll.a).
if(CMAKE_C_COMPILER_LOADED OR CMAKE_CXX_COMPILER_LOADED)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib .dll.a)
  return()
endif()
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELUMO_WINDOWS_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELUMO_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELUMO_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELUMO_WINDOWS_TRIPLE}-windres)

get_filename_component(_velumo_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
if(NOT VELUMO_WINDOWS_DEPS)
  set(VELUMO_WINDOWS_DEPS "${_velumo_root}/build/windows/deps")
endif()
set(VELUMO_WINDOWS_DEPS "${VELUMO_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built Windows libraries")
# try_compile projects read this file again: they get the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELUMO_WINDOWS_DEPS)

# Libraries, headers and CMake packages: the prefix, then the mingw-w64 sysroot (the Windows
# API, zlib from libz-mingw-w64-dev); programs (pkg-config, code generators) are the host's.
set(CMAKE_FIND_ROOT_PATH "${VELUMO_WINDOWS_DEPS}" /usr/${VELUMO_WINDOWS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and the sysroot's (zlib.pc), never /usr/lib's.
set(ENV{PKG_CONFIG_LIBDIR} "${VELUMO_WINDOWS_DEPS}/lib/pkgconfig:/usr/${VELUMO_WINDOWS_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# Everything links statically: pkg_check_modules asks for the private libraries too (libzip's zlib).
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_velumo_root}/scripts/windows/wine.sh")
