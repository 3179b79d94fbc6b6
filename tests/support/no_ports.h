#pragma once

// A machine without serial ports, for tests of code that holds a data set but never
// talks to the controller: opening a port there is a fault of the test.

#include <memory>

#include "core/serial/comm_port.h"
#include "core/support/assertion.h"

class TNoPorts : public IPortSystem {
 public:
  std::unique_ptr<TCommPort> Open(const QString&) override {
    Require(false, kUnitSystem);
    return nullptr;
  }
  bool PortAvailable(const QString&) override { return false; }
};
