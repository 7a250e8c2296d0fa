# The libraries the Linux backend builds with, all from Debian's packages (pkg-config).
# The core's are given backend-neutral names (velumo::brotlidec, velumo::sodium, velumo::zip;
# nlohmann_json::nlohmann_json, Threads::Threads), so that the core's CMake names no backend's
# way of finding them; the build-time tools' are velumo::brotlienc and velumo::png.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
add_library(velumo::brotlidec ALIAS PkgConfig::BROTLIDEC)
add_library(velumo::brotlienc ALIAS PkgConfig::BROTLIENC)
add_library(velumo::sodium ALIAS PkgConfig::SODIUM)
add_library(velumo::zip ALIAS PkgConfig::LIBZIP)
add_library(velumo::png ALIAS PkgConfig::PNG)

# The backend's own: the window and web view, the secret store, HTTP, image decoding
# (gdk-pixbuf alone for the decoder's tests and fuzz target, which need nothing else of GTK).
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
