#pragma once
// The program's own services, built as the program builds them (app::HostServices from the
// configuration context) with every port a fake (support/fake_ports.h), and the
// operations they register. What the gate and the consistency tests check is the
// program's registry, not a copy of its wiring.
#include <memory>

#include "app/config_context.h"
#include "app/host_services.h"
#include "bridge/registry.h"

namespace velumo::test {

class Program {
 public:
  Program();
  // The registered operations, each with its access; the services stay alive beside them.
  [[nodiscard]] const bridge::OperationRegistry& operations() const { return operations_; }

 private:
  ConfigContext context_;
  std::unique_ptr<app::HostServices> services_;
  bridge::OperationRegistry operations_;
};

}  // namespace velumo::test
