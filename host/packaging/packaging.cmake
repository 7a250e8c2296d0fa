# Linux desktop packaging: where `cmake --install` puts the program, its desktop entry and
# icons, and a .deb made from that by CPack (`cpack -G DEB` in the build folder).
# Included at the end of the host's CMakeLists; only the release build is packaged
# (`make package`), but defining the rules in every build costs nothing.
include(GNUInstallDirs)

file(READ "${VELUMO_CONF_FILE}" _velumo_pkg_conf)
string(JSON _velumo_pkg_version GET "${_velumo_pkg_conf}" version)
string(JSON _velumo_pkg_summary GET "${_velumo_pkg_conf}" package description)
string(JSON _velumo_pkg_author GET "${_velumo_pkg_conf}" package authors 0)

install(TARGETS velumo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The desktop entry is named after the application id, which is also the window's
# application id on the session bus, so that the desktop matches the window to its entry.
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/cz.qov.velumo.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The changelog's first entry is this version; its date is the release date that the
# AppStream release list carries.
set(_velumo_pkg_dir "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
file(STRINGS "${_velumo_pkg_dir}/changelog" _velumo_changelog_first LIMIT_COUNT 1)
# (A test-only package with an overridden version keeps the release's changelog.)
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/velumo.conf.json" _velumo_release_conf)
string(JSON _velumo_release_version GET "${_velumo_release_conf}" version)
if(NOT _velumo_changelog_first MATCHES "^velumo \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL _velumo_release_version)
  message(FATAL_ERROR "packaging/changelog: the first entry must be version ${_velumo_release_version}")
endif()
file(STRINGS "${_velumo_pkg_dir}/changelog" _velumo_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _velumo_changelog_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the first entry has no RFC 5322 date")
endif()
set(_velumo_release_year "${CMAKE_MATCH_3}")
set(_velumo_release_month_name "${CMAKE_MATCH_2}")
math(EXPR _velumo_release_day "${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
set(_velumo_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _velumo_months "${_velumo_release_month_name}" _velumo_release_month)
math(EXPR _velumo_release_month "${_velumo_release_month} + 1")
foreach(_velumo_part _velumo_release_month _velumo_release_day)
  if(${_velumo_part} LESS 10)
    set(${_velumo_part} "0${${_velumo_part}}")
  endif()
endforeach()
set(VELUMO_VERSION "${_velumo_pkg_version}")
set(VELUMO_RELEASE_DATE "${_velumo_release_year}-${_velumo_release_month}-${_velumo_release_day}")

configure_file("${_velumo_pkg_dir}/cz.qov.velumo.metainfo.xml" "${CMAKE_CURRENT_BINARY_DIR}/packaging/cz.qov.velumo.metainfo.xml" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/cz.qov.velumo.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The manual page and the changelog go in compressed the way Debian's policy asks (gzip -9n:
# no name or time stamp in the file, so that the package is reproducible).
configure_file("${_velumo_pkg_dir}/velumo.1" "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1" @ONLY)
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1.gz" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
  COMMAND gzip -9n -c "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1" > "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1.gz"
  COMMAND gzip -9n -c "${_velumo_pkg_dir}/changelog" > "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1" "${_velumo_pkg_dir}/changelog"
  VERBATIM)
add_custom_target(velumo_package_docs ALL
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1.gz" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/velumo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/velumo")

# hicolor theme: one PNG per size, all named after the desktop entry's Icon=velumo.
foreach(_velumo_icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" _velumo_icon "${_velumo_icon}")
  list(GET _velumo_icon 0 _velumo_icon_size)
  list(GET _velumo_icon 1 _velumo_icon_file)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/icons/${_velumo_icon_file}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_velumo_icon_size}/apps"
          RENAME velumo.png)
endforeach()
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/icons/logo.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME velumo.svg)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/installer/LICENSE-cs.txt"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/velumo" RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velumo)
set(CPACK_PACKAGE_VERSION "${_velumo_pkg_version}")
set(CPACK_PACKAGE_VENDOR "${_velumo_pkg_author}")
# The maintainer field needs a contact address beside the name.
set(CPACK_PACKAGE_CONTACT "${_velumo_pkg_author} <velumo@qov.cz>")
# The synopsis is the configured description without the leading product name ("Velumo — …"):
# a package's synopsis does not repeat the package's name.
string(REGEX REPLACE "^Velumo[ ]*(—|-)[ ]*" "" _velumo_pkg_synopsis "${_velumo_pkg_summary}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_velumo_pkg_synopsis}")
# The extended description; CPack puts the synopsis before it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop client of the QOV image-generation service: sign in, describe a
picture, get it generated, keep the last 30 in a history and save them
through the desktop's save dialog. Updates come as signed packages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # velumo_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library packages are derived from the binary itself (dpkg-shlibdeps); the rest is what the
# program needs at run time without linking it: the system's CA store for HTTPS, and a
# Secret Service for the remembered sign-in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# pkexec asks for the administrator's password when an update is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, pkexec")
include(CPack)
