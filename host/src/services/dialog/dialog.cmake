# Source lists of the dialog service (explicit; no globbing). Paths are relative to host/.
set(VELUMO_DIALOG_SOURCES
  src/services/dialog/dialog_service.cpp
  src/services/dialog/file_dialog.cpp
  src/services/dialog/message_dialog.cpp
)
set(VELUMO_DIALOG_TEST_SOURCES
  tests/services/dialog/file_dialog_test.cpp
  tests/services/dialog/message_dialog_test.cpp
)
