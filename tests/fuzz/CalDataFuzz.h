#pragma once
// What every loaded calibration data must keep: its port selections on one of the two
// ports, each loss table's frequency and loss lists of one length.

#include "calibration/CalData.h"
#include "tests/fuzz/FuzzSupport.h"

inline bool IsFuzzPort(int value) { return value == 0 || value == 1; }

inline void CheckCalSelections(const TCalData& d) {
  FuzzCheck(IsFuzzPort(d.PortRefl) && IsFuzzPort(d.PortTrans) && IsFuzzPort(d.VMCPort) && IsFuzzPort(d.PowerCalPort) &&
                IsFuzzPort(d.RcvCalPort) && IsFuzzPort(d.RcvSourcePort),
            "a port selection outside the two ports");
  for (const auto& table : d.LossCompen)
    FuzzCheck(table->Frequencies().size() == table->Losses().size(), "frequency and loss lists differ in length");
}
