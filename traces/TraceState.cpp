#include <stdexcept>

#include "traces/Trace.h"

void TTrace::SetAxis(std::uint8_t kind, double start, double stop) {
  AxisKind = kind;
  AxisStart = start;
  AxisStop = stop;
}

void TTrace::SetAxisStart(double) { throw std::logic_error("TTrace::SetAxisStart is not available yet"); }
void TTrace::SetAxisStop(double) { throw std::logic_error("TTrace::SetAxisStop is not available yet"); }
void TTrace::SetAxisCenter(double) { throw std::logic_error("TTrace::SetAxisCenter is not available yet"); }
