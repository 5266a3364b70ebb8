// Storing the replies of one sweep into the scan range, and the corrections interpolated to
// its points once per sweep plan.

#include <algorithm>
#include <cstdint>

#include "engine/ranges/ScanRange.h"

// --- Stores -------------------------------------------------------------------------------

void TScanRange::StoreMeasuredPoint(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                    const TComplex& r) {
  TScanPoint* p = ScanPoint(point);
  if (!ValidPort(sourcePort) || !p) return;
  NoteReadings(*p, sourcePort);
  StoreRawPointAt(*p, sourcePort, point, a, b, r);
  // Taken while the compiler still holds what it just stored.
  const TComplex rawS12 = p->RawS12;
  const TComplex rawS22 = p->RawS22;
  if (MeasureMask & Measure::Receivers) StoreAbsolutes(sourcePort, point);
  if (!(MeasureMask & Measure::SParameters)) return;
  if (WaitsForPort2(sourcePort)) return;
  if (!IsFullTwoPortCal()) {
    if (FullTwoPort) CorrectPoint(*p, 0, point);
    CorrectPoint(*p, sourcePort, point);
  } else if (sourcePort == 1) {
    CorrectFullTwoPort(*p, point, rawS12, rawS22);
  }
  ApplyFixtures(sourcePort, point, point + 1);
  NoteSParameters(sourcePort, point, point + 1);
}

void TScanRange::StoreMeasuredRun(int sourcePort, int first, const TReceiverReadings* readings, int count) {
  if (!ValidPort(sourcePort) || count <= 0) return;
  // The part of the run inside the list, in 64 bits: first + count may pass INT_MAX.
  const std::int64_t begin = std::max<std::int64_t>(first, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{first} + count, Count());
  if (begin >= end) return;
  const int from = static_cast<int>(begin), to = static_cast<int>(end);
  readings += from - first;
  const std::vector<TFObject*>& points = Children();
  for (int i = from; i < to; ++i) {
    const TReceiverReadings& v = readings[i - from];
    TScanPoint& p = *static_cast<TScanPoint*>(points[static_cast<std::size_t>(i)]);
    NoteReadings(p, sourcePort);
    StoreRawPointAt(p, sourcePort, i, v.A, v.B, v.R);
    if (MeasureMask & Measure::Receivers) StoreAbsolutes(sourcePort, i);
  }
  if (!(MeasureMask & Measure::SParameters)) return;
  if (WaitsForPort2(sourcePort)) return;
  // Every step below works on each point alone, so each may take the whole run in turn.
  if (FullTwoPort && !IsFullTwoPortCal()) ApplyErrorCorrection(0, from, to - from);
  ApplyErrorCorrection(sourcePort, from, to - from);
  ApplyFixtures(sourcePort, from, to);
  NoteSParameters(sourcePort, from, to);
}

void TScanRange::NoteReadings(TScanPoint& p, int sourcePort) const {
  if (sourcePort != 0) {
    p.RawState = static_cast<std::uint8_t>((p.RawState & ~(TScanPoint::Pending | TScanPoint::Kept)) |
                                           TScanPoint::Measured2);
    return;
  }
  if (!(p.RawState & TScanPoint::Pending)) {
    // While every point takes both ports, the point's values were made of the readings
    // this reply replaces: they are kept until its port-2 reply makes the values anew.
    if (FullTwoPort) {
      p.ProcessedRawS11 = p.RawS11;
      p.ProcessedRawS21 = p.RawS21;
      p.RawState |= TScanPoint::Kept;
    } else {
      p.RawState &= static_cast<std::uint8_t>(~TScanPoint::Kept);
    }
  }
  p.RawState |= TScanPoint::Measured1 | TScanPoint::Pending;
}

bool TScanRange::WaitsForPort2(int sourcePort) const {
  // While every point takes both source ports, a point's measurement is its two replies:
  // the port-1 reply only keeps its readings (above), and the port-2 reply processes the
  // point whole, its port-1 column included. Until then the point holds what its last
  // measurement gave, so nothing that reads it meanwhile (a data query, an export, a
  // trace made again) finds S11 and S21 corrected but not yet converted, de-embedded or
  // embedded.
  return FullTwoPort != 0 && sourcePort == 0;
}

void TScanRange::StoreAbsolutes(int sourcePort, int point) {
  StoreAbsoluteA(sourcePort, point);
  StoreAbsoluteB(sourcePort, point);
  if (sourcePort == 0)
    StoreAbsoluteR1(point);
  else
    StoreAbsoluteR2(point);
}

void TScanRange::ApplyFixtures(int sourcePort, int first, int end) {
  if (ZConvMode == 0 && DeembMode == 0 && EmbMode == 0) return;
  for (int point = first; point < end; ++point) {
    if (ZConvMode != 0) ApplyZConversion(sourcePort, point);
    if (DeembMode != 0) ApplyDeembedding(sourcePort, point);
    if (EmbMode != 0) ApplyEmbedding(sourcePort, point);
  }
}

void TScanRange::NoteSParameters(int sourcePort, int first, int end) {
  // A port-1 reply completes S11 and S21 unless the port-2 reply of a full two-port sweep
  // completes all four; a port-2 reply completes S12 and S22.
  std::vector<int>* lists[4] = {};
  int n = 0;
  if (sourcePort == 1 ? FullTwoPort != 0 : FullTwoPort == 0) {
    lists[n++] = &UpdatedS11;
    lists[n++] = &UpdatedS21;
  }
  if (sourcePort == 1) {
    lists[n++] = &UpdatedS12;
    lists[n++] = &UpdatedS22;
  }
  for (int k = 0; k < n; ++k)
    for (int point = first; point < end; ++point) lists[k]->push_back(point);
}

void TScanRange::StoreFOMReflection(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                    const TComplex& r) {
  if (!ValidPort(sourcePort) || !ScanPoint(point)) return;
  StoreRawPointFOM(sourcePort, point, a, b, r);
  if (MeasureMask & Measure::SParameters) ApplyFOMCorrection(sourcePort, sourcePort, point);
  if (MeasureMask & Measure::Receivers) {
    if (sourcePort == 0) {
      StoreAbsoluteA(0, point);
      StoreAbsoluteR1(point);
    } else {
      StoreAbsoluteB(1, point);
      StoreAbsoluteR2(point);
    }
  }
}

void TScanRange::StoreFOMTransmission(int sourcePort, int point, const TComplex& a, const TComplex& b) {
  if (!ValidPort(sourcePort) || !ScanPoint(point)) return;
  StoreRawTransmissionFOM(sourcePort, point, a, b);
  if (MeasureMask & Measure::SParameters) ApplyFOMCorrection(sourcePort, 1 - sourcePort, point);
  if (MeasureMask & Measure::Receivers) {
    if (sourcePort == 0)
      StoreAbsoluteB(0, point);
    else
      StoreAbsoluteA(1, point);
  }
}

void TScanRange::SetPowerSensorReading(int port, int point, double watts) {
  TScanPoint* p = ScanPoint(point);
  if (!p || !ValidPort(port)) return;
  p->PowerSensor[port] = watts;
  UpdatedPowerSensor[port].push_back(point);
}

// Kept apart from StoreAbsoluteB: both run for every reply and name their receiver's
// fields directly rather than picking them by receiver.
void TScanRange::StoreAbsoluteA(int sourcePort, int point) {
  TScanPoint* p = ScanPoint(point);
  double value = p->A[sourcePort];
  if (IsReceiverCorrected(MeasParam::A)) value /= InterpRcvCorr(0)->Point(point).Value;
  p->AValue[sourcePort] = value;
  UpdatedA[sourcePort].push_back(point);
}

void TScanRange::StoreAbsoluteB(int sourcePort, int point) {
  TScanPoint* p = ScanPoint(point);
  double value = p->B[sourcePort];
  if (IsReceiverCorrected(MeasParam::B)) value /= InterpRcvCorr(1)->Point(point).Value;
  p->BValue[sourcePort] = value;
  UpdatedB[sourcePort].push_back(point);
}

void TScanRange::StoreAbsoluteR1(int point) {
  TScanPoint* p = ScanPoint(point);
  p->R1Value = p->R1;
  UpdatedR1.push_back(point);
}

void TScanRange::StoreAbsoluteR2(int point) {
  TScanPoint* p = ScanPoint(point);
  p->R2Value = p->R2;
  UpdatedR2.push_back(point);
}

// --- Interpolated copies ------------------------------------------------------------------
// A copy is rebuilt when missing, and also when its length no longer matches the point
// list, so that a point index can never reach past it.

TCorrRange* TScanRange::InterpCorr(int path) {
  if (!CorrRange[path]) return nullptr;
  if (!InterpCorrRange[path] || InterpCorrRange[path]->Count() != Count()) BuildInterpCorrRange(path);
  return InterpCorrRange[path].get();
}

TFOMCorrRange* TScanRange::InterpFOMCorr(int port) {
  if (!FOMCorrRange[port]) return nullptr;
  if (!InterpFOMCorrRange[port] || InterpFOMCorrRange[port]->Count() != Count()) BuildInterpFOMCorrRange(port);
  return InterpFOMCorrRange[port].get();
}

TRcvCorrRange* TScanRange::InterpRcvCorr(int port) {
  if (!RcvCorrRange[port]) return nullptr;
  if (!InterpRcvCorrRange[port] || InterpRcvCorrRange[port]->Count() != Count()) BuildInterpRcvCorrRange(port);
  return InterpRcvCorrRange[port].get();
}

void TScanRange::BuildInterpCorrRange(int path) {
  const TCorrRange& source = *CorrRange[path];
  TOwned<TCorrRange> copy = MakeOwned<TCorrRange>(source.Type, Sweep);
  std::uint8_t status = 0;
  // A table that is not monotone is never applied: the copy keeps its identity terms.
  if (source.IsMonotone()) {
    int near = 0;
    for (int i = 0; i < Count(); ++i) {
      const TScanPoint& p = *ScanPoint(i);
      double x = source.FrequencyFlag ? p.Frequency : p.Power;
      TCorrPoint& out = copy->Point(i);
      source.Interpolate(x, near, out.Term1, out.Term2, out.Term3);
      AddInterpolationStatus(status, x);
    }
  }
  copy->InterpolationStatus = status;
  InterpCorrRange[path] = std::move(copy);
  TwelveTermTable.clear();
}

void TScanRange::BuildInterpFOMCorrRange(int port) {
  const TFOMCorrRange& source = *FOMCorrRange[port];
  TOwned<TFOMCorrRange> copy = MakeOwned<TFOMCorrRange>(Sweep);
  copy->TransmissionValid = source.TransmissionValid;
  std::uint8_t status = 0;
  if (source.IsMonotone()) {
    for (int i = 0; i < Count(); ++i) {
      const TScanPoint& p = *ScanPoint(i);
      double x = source.FrequencyFlag ? p.PortFrequency[port] : p.Power;
      TFOMCorrPoint& out = copy->Point(i);
      source.Interpolate(x, out.Term1, out.Term2, out.Term3, out.Term4, out.Factor1, out.Factor2);
      AddInterpolationStatus(status, x);
    }
  }
  copy->InterpolationStatus = status;
  InterpFOMCorrRange[port] = std::move(copy);
}

void TScanRange::BuildInterpRcvCorrRange(int port) {
  const TRcvCorrRange& source = *RcvCorrRange[port];
  TOwned<TRcvCorrRange> copy = MakeOwned<TRcvCorrRange>(Sweep);
  std::uint8_t status = 0;
  if (source.IsMonotone()) {
    for (int i = 0; i < Count(); ++i) {
      const TScanPoint& p = *ScanPoint(i);
      double x = source.FrequencyFlag ? p.PortFrequency[port] : p.Power;
      source.Interpolate(x, copy->Point(i).Value);
      AddInterpolationStatus(status, x);
    }
  }
  copy->InterpolationStatus = status;
  InterpRcvCorrRange[port] = std::move(copy);
}

TPathTerms TScanRange::PathTerms(int path, int point) {
  const TCorrRange* copy = InterpCorr(path);
  if (!copy) return {};
  const TCorrPoint& p = copy->Point(point);
  return {p.Term1, p.Term2, p.Term3};
}

// --- Source power correction --------------------------------------------------------------

double TScanRange::GetPowerCorrection(int port, int point) {
  const TScanPoint* p = ScanPoint(point);
  if (!p || !IsPowerCorrected(port)) return 0;
  TPowerCorrRange& range = *PowerCorrRange[port];
  double x = range.FrequencyFlag ? p->PortFrequency[port] : p->Power;
  double value = 0;
  range.Interpolate(x, value);
  AddInterpolationStatus(range.InterpolationStatus, x);
  return value;
}

void TScanRange::ClearPowerCorrectionStatus() {
  for (auto& range : PowerCorrRange)
    if (range) range->InterpolationStatus = 0;
}
