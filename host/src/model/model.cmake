# Source lists of the value types that the ports and the services share (explicit; no
# globbing): pictures, menus and their items, accelerators. Paths are relative to host/.
set(VELUMO_MODEL_SOURCES
  src/model/image.cpp
  src/model/image_format.cpp
  src/model/accelerator.cpp
  src/model/menu_model.cpp
  src/model/menu_budget.cpp
)
set(VELUMO_MODEL_TEST_SOURCES
  tests/model/image_test.cpp
  tests/model/accelerator_test.cpp
)
