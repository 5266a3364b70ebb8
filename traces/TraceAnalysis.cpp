#include "traces/Trace.h"

double TTrace::GetDataMax() const {
  if (DisplayData.empty()) return 0;
  double max = DisplayData.front().Re;
  for (const TComplex& v : DisplayData)
    if (v.Re > max) max = v.Re;
  return max;
}

double TTrace::GetDataMin() const {
  if (DisplayData.empty()) return 0;
  double min = DisplayData.front().Re;
  for (const TComplex& v : DisplayData)
    if (v.Re < min) min = v.Re;
  return min;
}

TComplex TTrace::GetDataMaxMagnitude() const {
  if (DisplayData.empty()) return {};
  const TComplex* max = &DisplayData.front();
  double largest = max->Abs();
  for (const TComplex& v : DisplayData) {
    const double magnitude = v.Abs();
    if (magnitude > largest) {
      largest = magnitude;
      max = &v;
    }
  }
  return *max;
}

void TTrace::CopyFunctionDomain(const TTrace& source) {
  FunctionDomainStart = source.FunctionDomainStart;
  FunctionDomainStop = source.FunctionDomainStop;
  FunctionDomainState = source.FunctionDomainState;
}
