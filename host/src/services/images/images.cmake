# Source lists of the image operations (explicit; no globbing). Paths are relative to host/.
# The decoder they use is a port; its adapter and that adapter's test are the backend's.
set(VELUMO_IMAGES_SOURCES
  src/services/images/image_source.cpp
  src/services/images/image_calls.cpp
  src/services/images/image_budget.cpp
  src/services/images/images_service.cpp
)
set(VELUMO_IMAGES_TEST_SOURCES
  tests/services/images/image_calls_test.cpp
)
