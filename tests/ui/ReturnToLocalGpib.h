#pragma once
// A remote-control base that only counts the returns to local it is asked for, as a
// running bridge would take them, or refuses them as with no bridge running.

#include "ui/model/Gpib.h"

class TCountingGpib : public TGPIBBase {
 public:
  bool SendReturnToLocal() override {
    if (!BridgeRunning) return false;
    ++ReturnsToLocal;
    return true;
  }
  bool BridgeRunning = true;
  int ReturnsToLocal = 0;
};
