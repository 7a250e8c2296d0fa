# Source lists of the event service (explicit; no globbing). Paths are relative to host/.
set(VELUMO_EVENTS_SOURCES
  src/services/events/event_bus.cpp
  src/services/events/events_service.cpp
)
set(VELUMO_EVENTS_TEST_SOURCES
  tests/services/events/event_bus_test.cpp
)
