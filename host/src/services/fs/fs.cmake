# Source lists of the fs service (explicit; no globbing).
set(VELUMO_FS_SOURCES)
set(VELUMO_FS_TEST_SOURCES)
