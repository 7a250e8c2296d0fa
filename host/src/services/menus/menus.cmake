# Source lists of the menu operations (explicit; no globbing). Paths are relative to host/.
set(VELUMO_MENUS_SOURCES
  src/services/menus/accelerator.cpp
  src/services/menus/menu_budget.cpp
  src/services/menus/menu_model.cpp
  src/services/menus/menu_args.cpp
  src/services/menus/menus_service.cpp
)
set(VELUMO_MENUS_TEST_SOURCES
  tests/services/menus/accelerator_test.cpp
  tests/services/menus/menus_service_test.cpp
)
