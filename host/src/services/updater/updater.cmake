# Source lists of the updater service (explicit; no globbing).
set(VELUMO_UPDATER_SOURCES)
set(VELUMO_UPDATER_TEST_SOURCES)
