# Precompiled headers: most files are short and spend most of their compile time parsing
# the same heavy headers (nlohmann/json alone is about 2 s of CPU per file; GTK/WebKit and
# GoogleTest add more). Each library and test executable parses them once. Off with
# -DVELUMO_PCH=OFF, e.g. to check that every file includes what it uses.
option(VELUMO_PCH "Precompile the heavy headers" ON)

set(VELUMO_PCH_STD <string> <string_view> <vector> <map> <memory> <optional> <functional>
  <filesystem> <mutex> <nlohmann/json.hpp>)

# velumo_precompile(TARGET [EXTRA_HEADER...])
function(velumo_precompile target)
  if(VELUMO_PCH)
    target_precompile_headers(${target} PRIVATE ${VELUMO_PCH_STD} ${ARGN})
  endif()
endfunction()
