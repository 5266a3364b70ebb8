#pragma once
// A remote-control base that only counts the returns to local it is asked for.

#include "ui/model/Gpib.h"

class TCountingGpib : public TGPIBBase {
 public:
  void SendReturnToLocal() override { ++ReturnsToLocal; }
  int ReturnsToLocal = 0;
};
