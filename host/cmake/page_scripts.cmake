# The scripts injected into the page at document start are JavaScript files in
# src/bridge/page/ (linted and tested as page code); at build time they become string
# constants in a generated page_script_text.cpp (declared in src/bridge/page_script_text.h).
#
# Included from CMakeLists.txt: sets VELUMO_PAGE_SCRIPTS_SOURCE to the generated file and
# adds the command that makes it. Run in script mode (cmake -P) by that command with
# -DPAGE_DIR=<folder of the .js files> -DOUT=<.cpp to write>.

# File name (without .js) → constant k<Name>Script, in injection order.
set(_velumo_page_scripts bridge events identity dialogs)

if(CMAKE_SCRIPT_MODE_FILE)
  set(_delimiter "velumo_js")
  set(_text "// Generated from src/bridge/page/*.js at build time. Do not edit.\n")
  string(APPEND _text "#include \"bridge/page_script_text.h\"\n\nnamespace velumo::bridge::page_text {\n")
  foreach(_name IN LISTS _velumo_page_scripts)
    file(READ "${PAGE_DIR}/${_name}.js" _js)
    # The file's final line break is not part of the script.
    string(REGEX REPLACE "\n$" "" _js "${_js}")
    string(FIND "${_js}" ")${_delimiter}\"" _clash)
    if(NOT _clash EQUAL -1)
      message(FATAL_ERROR "${PAGE_DIR}/${_name}.js contains \")${_delimiter}\"\", which ends the raw string it is embedded in")
    endif()
    string(SUBSTRING "${_name}" 0 1 _first)
    string(TOUPPER "${_first}" _first)
    string(SUBSTRING "${_name}" 1 -1 _rest)
    string(APPEND _text "const std::string_view k${_first}${_rest}Script = R\"${_delimiter}(${_js})${_delimiter}\";\n")
  endforeach()
  string(APPEND _text "}  // namespace velumo::bridge::page_text\n")
  file(WRITE "${OUT}.tmp" "${_text}")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  return()
endif()

set(_velumo_page_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/bridge/page")
set(_velumo_page_files)
foreach(_name IN LISTS _velumo_page_scripts)
  list(APPEND _velumo_page_files "${_velumo_page_dir}/${_name}.js")
endforeach()
set(VELUMO_PAGE_SCRIPTS_SOURCE "${GEN_DIR}/page_script_text.cpp")
add_custom_command(
  OUTPUT "${VELUMO_PAGE_SCRIPTS_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" "-DPAGE_DIR=${_velumo_page_dir}" "-DOUT=${VELUMO_PAGE_SCRIPTS_SOURCE}"
          -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${_velumo_page_files} "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Embedding the page scripts")
