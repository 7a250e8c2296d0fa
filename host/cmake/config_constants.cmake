# Turns velumo.conf.json (plus an optional overlay) into a generated C++ header of
# constants. Runs at configure time; the program reads nothing at run time.

function(_velumo_json_escape_cpp out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Reads a JSON member as text or a fallback when absent.
function(_velumo_json_get out json)
  string(JSON value ERROR_VARIABLE err GET "${json}" ${ARGN})
  if(err)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${value}" PARENT_SCOPE)
  endif()
endfunction()

function(velumo_generate_config conf_file overlay_file dev_pubkey_file out_header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${conf_file}")
  file(READ "${conf_file}" conf)

  # The overlay replaces the service base URL and the whole updater section's
  # endpoints/pubkey for local development and tests.
  if(overlay_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${overlay_file}")
    file(READ "${overlay_file}" overlay)
    _velumo_json_get(ov_base "${overlay}" serviceBaseUrl)
    if(ov_base)
      string(JSON conf SET "${conf}" serviceBaseUrl "\"${ov_base}\"")
    endif()
    _velumo_json_get(ov_endpoints "${overlay}" updater endpoints)
    if(ov_endpoints)
      string(JSON conf SET "${conf}" updater endpoints "${ov_endpoints}")
    endif()
    _velumo_json_get(ov_pubkey "${overlay}" updater pubkey)
    if(ov_pubkey STREQUAL "@dev-pubkey")
      if(NOT EXISTS "${dev_pubkey_file}")
        message(FATAL_ERROR "The overlay asks for the dev public key, but VELUMO_DEV_PUBKEY_FILE='${dev_pubkey_file}' does not exist")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dev_pubkey_file}")
      file(READ "${dev_pubkey_file}" pub_file_text)
      # The configuration carries the whole minisign public-key file, base64-encoded.
      execute_process(COMMAND base64 -w0 "${dev_pubkey_file}" OUTPUT_VARIABLE ov_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(ov_pubkey)
      string(JSON conf SET "${conf}" updater pubkey "\"${ov_pubkey}\"")
    endif()
  endif()

  string(JSON product_name GET "${conf}" productName)
  string(JSON version GET "${conf}" version)
  string(JSON identifier GET "${conf}" identifier)
  string(JSON service_base_url GET "${conf}" serviceBaseUrl)
  string(JSON description GET "${conf}" package description)
  string(JSON author GET "${conf}" package authors 0)
  string(JSON win GET "${conf}" windows 0)
  string(JSON win_label GET "${win}" label)
  string(JSON win_title GET "${win}" title)
  string(JSON win_url GET "${win}" url)
  string(JSON win_width GET "${win}" width)
  string(JSON win_height GET "${win}" height)
  string(JSON win_min_width GET "${win}" minWidth)
  string(JSON win_min_height GET "${win}" minHeight)
  string(JSON win_center GET "${win}" center)
  string(JSON updater GET "${conf}" updater)
  string(JSON fs_scope GET "${conf}" security fsScope)
  string(JSON pubkey GET "${conf}" updater pubkey)

  # Checks made at build time, so that building the context at start-up cannot fail.
  if(NOT identifier MATCHES "^[a-z][a-z0-9]*\\.[a-z][a-z0-9]*\\.[a-z][a-z0-9]*$")
    message(FATAL_ERROR "identifier '${identifier}' must be three dot-separated lower-case segments")
  endif()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "version '${version}' must be major.minor.patch")
  endif()
  string(LENGTH "${pubkey}" pubkey_len)
  if(NOT pubkey_len EQUAL 152)
    message(FATAL_ERROR "updater.pubkey must be 152 characters of base64 (got ${pubkey_len})")
  endif()
  string(REPLACE "." ";" id_parts "${identifier}")
  list(GET id_parts 1 company)

  foreach(v product_name version identifier service_base_url description author
            win_label win_title win_url updater fs_scope company)
    _velumo_json_escape_cpp(${v}_c "${${v}}")
  endforeach()
  if(win_center)
    set(win_center_c true)
  else()
    set(win_center_c false)
  endif()

  file(WRITE "${out_header}.tmp" "// Generated from velumo.conf.json at configure time. Do not edit.
#pragma once
#include <string_view>

namespace velumo::config {
inline constexpr std::string_view kProductName = \"${product_name_c}\";
inline constexpr std::string_view kVersion = \"${version_c}\";
inline constexpr std::string_view kIdentifier = \"${identifier_c}\";
inline constexpr std::string_view kCompany = \"${company_c}\";
inline constexpr std::string_view kDescription = \"${description_c}\";
inline constexpr std::string_view kAuthor = \"${author_c}\";
inline constexpr std::string_view kServiceBaseUrl = \"${service_base_url_c}\";
inline constexpr std::string_view kWindowLabel = \"${win_label_c}\";
inline constexpr std::string_view kWindowTitle = \"${win_title_c}\";
inline constexpr std::string_view kWindowUrl = \"${win_url_c}\";
inline constexpr int kWindowWidth = ${win_width};
inline constexpr int kWindowHeight = ${win_height};
inline constexpr int kWindowMinWidth = ${win_min_width};
inline constexpr int kWindowMinHeight = ${win_min_height};
inline constexpr bool kWindowCenter = ${win_center_c};
// The updater section as JSON text; the update service reads the keys it knows.
inline constexpr std::string_view kUpdaterSection = \"${updater_c}\";
// The configured file-system scope ({\"allow\": [...], \"deny\": [...]}) as JSON text.
inline constexpr std::string_view kFsScope = \"${fs_scope_c}\";
}  // namespace velumo::config
")
  file(COPY_FILE "${out_header}.tmp" "${out_header}" ONLY_IF_DIFFERENT)
endfunction()
