# Linux desktop packaging: where `cmake --install` puts the program, its desktop entry and
# icons, and a .deb made from that by CPack (`cpack -G DEB` in the build folder).
# Included at the end of the host's CMakeLists; only the release build is packaged
# (`make package`), but defining the rules in every build costs nothing.
include(GNUInstallDirs)

file(READ "${CMAKE_CURRENT_SOURCE_DIR}/velumo.conf.json" _velumo_pkg_conf)
string(JSON _velumo_pkg_version GET "${_velumo_pkg_conf}" version)
string(JSON _velumo_pkg_summary GET "${_velumo_pkg_conf}" package description)
string(JSON _velumo_pkg_author GET "${_velumo_pkg_conf}" package authors 0)

install(TARGETS velumo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/velumo.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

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
set(CPACK_PACKAGE_CONTACT "${_velumo_pkg_author}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_velumo_pkg_summary}")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the QOV image-generation service: sign in, describe a picture,\n get it generated, keep the last 30 in a history and save them.")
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnome-keyring)
include(CPack)
