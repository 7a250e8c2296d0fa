#pragma once
// Start-up of the host, in order: the per-launch bridge key; the configuration context
// (app/load_config.h); the services (app/host_services.h); the window and its event loop
// (app/run_window.h).

namespace velumo {

// Main thread. Runs the program; returns the process exit status when start-up fails and
// otherwise ends the process itself with the event loop's status.
int run(int argc, char** argv);

}  // namespace velumo
