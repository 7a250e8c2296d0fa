// The Windows backend's ports: Win32 files (backends/windows/files/). The only file outside
// those folders that names an adapter. Each port comes from one line below; a port whose
// adapter folder is not built yet is left empty (nothing in the unit tests reaches it).
#include "ports/ports.h"

#include "backends/windows/files/win_file_system.h"

namespace velumo::platform {

Ports make_ports(const PortSettings& settings) {
  (void)settings;
  Ports ports;
  // --- files/: the file system
  ports.file_system = make_windows_file_system();
  return ports;
}

}  // namespace velumo::platform
