# cmake -DOBJDUMP=... -DPROGRAM=file.exe -P check-imports.cmake
# Fails when a Windows program imports a DLL that a Windows machine does not have: anything but
# the system's own DLLs and WebView2Loader.dll (shipped beside the program). A runtime or
# library DLL (libstdc++-6.dll, libwinpthread-1.dll, zlib1.dll, ...) means something was linked
# dynamically by mistake; Wine here may still find it (Debian's Wine loads the mingw-w64
# zlib1.dll, for one), Windows will not.
cmake_policy(VERSION 3.25)
set(allowed
  kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 msvcrt ucrtbase comctl32 comdlg32 shlwapi
  winhttp crypt32 bcrypt ncrypt ws2_32 iphlpapi dwmapi uxtheme shcore windowscodecs version
  secur32 userenv rpcrt4 imm32 winmm webview2loader)
if(NOT OBJDUMP OR NOT PROGRAM)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DPROGRAM=... -P check-imports.cmake")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(foreign "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: ([^\n]+)" "\\1" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST allowed AND NOT name MATCHES "^api-ms-win-")
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that Windows does not have: ${foreign}")
endif()
list(LENGTH lines count)
message(STATUS "${PROGRAM}: ${count} DLLs imported, all Windows' own or WebView2Loader.dll")
