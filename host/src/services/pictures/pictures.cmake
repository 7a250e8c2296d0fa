# Source lists of the picture library (explicit; no globbing). Paths are relative to host/.
set(VELUMO_PICTURES_SOURCES
  src/services/pictures/kept_file.cpp
  src/services/pictures/picture_record.cpp
  src/services/pictures/picture_store.cpp
  src/services/pictures/pictures_service.cpp
)
set(VELUMO_PICTURES_TEST_SOURCES
  tests/services/pictures/picture_record_test.cpp
  tests/services/pictures/picture_store_test.cpp
  tests/services/pictures/pictures_service_test.cpp
)
