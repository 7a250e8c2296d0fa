#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_services.h"
#include "app/load_config.h"
#include "app/run_window.h"
#include "app/start_failure.h"
#include "core/random.h"
#include "ports/ports.h"

namespace velumo {

int run(int argc, char** argv) {
  auto key = make_bridge_key();
  if (!key) return app::fatal_start(key.error().message);

  // The installer kind as the packaging step stamped it ("" when not packaged).
  auto context = app::load_config(VELUMO_INSTALLER_KIND);
  if (!context) return context.error();

  // The backend's ports; nothing in them reaches the desktop before its first use.
  app::HostServices services(*context, platform::make_ports(platform::PortSettings{context->identifier, context->product_name, "velumo"}),
                             std::vector<std::string>(argv, argv + argc));
  const int code = app::run_window(*context, services, *key);
  // Workers may still be waiting on the network (an update check against a silent
  // server, say). The window is gone and nothing they could finish matters any more,
  // so the process ends now instead of joining them.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace velumo
