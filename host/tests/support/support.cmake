# The fakes and fixture builders shared by the unit tests (and, header-only ones, by the
# fuzz targets). Paths are relative to host/.
set(VELUMO_TEST_SUPPORT_SOURCES
  tests/support/fake_http_client.cpp
  tests/support/fake_launcher.cpp
  tests/support/fake_ports.cpp
  tests/support/program.cpp
  tests/support/files.cpp
  tests/support/minisign_keys.cpp
)
