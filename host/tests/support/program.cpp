/*
 * Builds the configuration context, then the services on fake ports, then takes their operations;
 * a context error is thrown.
 */
#include "support/program.h"

#include <stdexcept>

#include "core/window_icon.h"
#include "support/fake_ports.h"

namespace velumo::test {
namespace {

ConfigContext program_context() {
  auto context = build_config_context(assets::embedded_bundle(), window_icon_rgba(), "");
  if (!context) throw std::runtime_error(context.error().message);
  return std::move(*context);
}

}  // namespace

// Initialisers run in the class's declaration order, and the later ones use the members before
// them.
Program::Program()
    : context_(program_context()),
      services_(std::make_unique<app::HostServices>(context_, fake_ports(), std::vector<std::string>{"/opt/velumo/velumo"})),
      operations_(services_->take_operations()) {}

}  // namespace velumo::test
