# The fakes and fixture builders shared by the unit tests (and, header-only ones, by the
# fuzz targets). Paths are relative to host/.
set(VELUMO_TEST_SUPPORT_SOURCES
  tests/support/test_support.cpp
)
