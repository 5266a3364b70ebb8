#pragma once
// A standard's fields as the probes print them for an outside checker: the type code, then
// C0 C1 C2 C3 L0 L1 L2 L3, offset delay, offset impedance, offset loss and the arbitrary
// impedance as shortest round-trip text.

#include <string>

#include "calibration/CalStd.h"
#include "tests/support/ProbeText.h"

inline std::string CalStdFieldsText(const TCalStd& s) {
  std::string out = std::to_string(static_cast<int>(s.StdType));
  for (double x : {s.C0, s.C1, s.C2, s.C3, s.L0, s.L1, s.L2, s.L3, s.OffsetDelay, s.OffsetZ0, s.OffsetLoss,
                   s.ArbImpedance})
    out += " " + Probe::Text(x);
  return out;
}
