# Compile time. Most files are short and spend their compile time on the same heavy headers
# and on the same inline code (nlohmann/json alone is about 2 s of CPU per file; GTK/WebKit
# and GoogleTest add more; under the sanitizers generating that code is most of the rest).
#
# Unity builds: each library and executable is compiled as a few files that each include
# about eight of its sources, so that shared code is parsed and generated once per batch:
# about 2.5 times less CPU than one file at a time. A file's file-local names (anonymous
# namespace, static) must therefore be unique within its library or executable; the build
# fails on a clash. -DVELUMO_UNITY=OFF compiles one file at a time, e.g. to check that every
# file includes what it uses.
option(VELUMO_UNITY "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${VELUMO_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Precompiled headers: each library and test executable parses the heavy headers once.
# Off with -DVELUMO_PCH=OFF.
option(VELUMO_PCH "Precompile the heavy headers" ON)

set(VELUMO_PCH_STD <string> <string_view> <vector> <map> <memory> <optional> <functional>
  <filesystem> <mutex> <nlohmann/json.hpp>)

# velumo_precompile(TARGET [EXTRA_HEADER...])
function(velumo_precompile target)
  if(VELUMO_PCH)
    target_precompile_headers(${target} PRIVATE ${VELUMO_PCH_STD} ${ARGN})
  endif()
endfunction()

# Extra compile options for the core library alone (the bridge's message and JSON handling,
# which the real-window suites push hardest: 64 MiB messages, a million nesting levels).
# The sanitizer build compiles everything else unoptimised and this at -O1, so those suites
# see the same program speed as before at a fraction of the compile time.
set(VELUMO_CORE_OPTIONS "" CACHE STRING "Extra compile options for velumo_core (e.g. -O1 in an -O0 build)")
