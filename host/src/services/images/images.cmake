# Source lists of the image operations (explicit; no globbing). Paths are relative to host/.
set(VELUMO_IMAGES_SOURCES
  src/services/images/image_source.cpp
  src/services/images/image_calls.cpp
  src/services/images/image_budget.cpp
  src/services/images/images_service.cpp
)
set(VELUMO_IMAGES_TEST_SOURCES
  tests/platform/gtk/pixbuf_image_decoder_test.cpp
  tests/services/images/image_calls_test.cpp
  # The decoder test runs the real gdk-pixbuf loaders on real files.
  src/platform/gtk/pixbuf_image_decoder.cpp
)

# What the decoder's fuzz target compiles on its own.
set(VELUMO_IMAGE_DECODER_SOURCES
  src/platform/gtk/pixbuf_image_decoder.cpp
  src/model/image.cpp
  src/services/images/image_source.cpp
)

# gdk-pixbuf alone (GTK brings it to the backend library; the unit tests and the
# decoder's fuzz target need nothing else of GTK).
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
if(VELUMO_BUILD_TESTS)
  cmake_language(DEFER CALL target_link_libraries velumo_unit_tests PRIVATE PkgConfig::GDK_PIXBUF)
endif()
