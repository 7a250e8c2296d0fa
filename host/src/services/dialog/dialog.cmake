# Source lists of the dialog service (explicit; no globbing).
set(VELUMO_DIALOG_SOURCES)
set(VELUMO_DIALOG_TEST_SOURCES)
set(VELUMO_DIALOG_GTK_SOURCES)
