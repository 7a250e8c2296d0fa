#pragma once
// Start-up of the host: key, page scripts, services, configuration context, window.

namespace velumo {

// Runs the program; returns the process exit status.
int run(int argc, char** argv);

}  // namespace velumo
