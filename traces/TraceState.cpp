#include <stdexcept>

#include "engine/ScanRange.h"
#include "traces/Trace.h"

double TTrace::GetPointStimulus(int i) const {
  if (Transform) return GetPointTime(i);
  if (Range->SweepType == TSweepType::Power) return Range->GetPointPower(i);
  return Range->GetPointFrequency(i);
}

double TTrace::GetPointTime(int i) const {
  const int p = Range->Points;
  if (i == 0) return TransformStart;
  if (i == p - 1) return TransformStop;
  return TransformStart + i * (TransformStop - TransformStart) / (p - 1);
}

void TTrace::SetAxis(std::uint8_t kind, double start, double stop) {
  AxisKind = kind;
  AxisStart = start;
  AxisStop = stop;
}

void TTrace::SetAxisStart(double) { throw std::logic_error("TTrace::SetAxisStart is not available yet"); }
void TTrace::SetAxisStop(double) { throw std::logic_error("TTrace::SetAxisStop is not available yet"); }
void TTrace::SetAxisCenter(double) { throw std::logic_error("TTrace::SetAxisCenter is not available yet"); }

// The trace's own keys arrive with the rest of its state handling; the channel already
// calls these at their place in its state.
void TTrace::SaveToIni(TCustomIniFile*, const std::string&, int) {}
void TTrace::LoadFromIni(TCustomIniFile*, const std::string&, int) {}
