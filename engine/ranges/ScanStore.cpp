// Storing the replies of one sweep into the scan range, and the corrections interpolated to
// its points once per sweep plan.

#include "engine/ranges/ScanRange.h"

// --- Stores -------------------------------------------------------------------------------

void TScanRange::StoreMeasuredPoint(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                    const TComplex& r) {
  TScanPoint* p = ScanPoint(point);
  if (!ValidPort(sourcePort) || !p) return;
  StoreRawPointAt(*p, sourcePort, point, a, b, r);
  // Taken while the compiler still holds what it just stored.
  const TComplex rawS12 = p->RawS12;
  const TComplex rawS22 = p->RawS22;
  if (MeasureMask & Measure::Receivers) {
    StoreAbsoluteA(sourcePort, point);
    StoreAbsoluteB(sourcePort, point);
    if (sourcePort == 0)
      StoreAbsoluteR1(point);
    else
      StoreAbsoluteR2(point);
  }
  if (!(MeasureMask & Measure::SParameters)) return;
  if (!IsFullTwoPortCal())
    CorrectPoint(*p, sourcePort, point);
  else if (sourcePort == 1)
    CorrectFullTwoPort(*p, point, rawS12, rawS22);
  if (ZConvMode != 0) ApplyZConversion(sourcePort, point);
  if (DeembMode != 0) ApplyDeembedding(sourcePort, point);
  if (EmbMode != 0) ApplyEmbedding(sourcePort, point);
  if (sourcePort == 0) {
    if (!FullTwoPort) {
      UpdatedS11.push_back(point);
      UpdatedS21.push_back(point);
    }
  } else {
    if (FullTwoPort) {
      UpdatedS11.push_back(point);
      UpdatedS21.push_back(point);
    }
    UpdatedS12.push_back(point);
    UpdatedS22.push_back(point);
  }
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
    for (int i = 0; i < Count(); ++i) {
      const TScanPoint& p = *ScanPoint(i);
      double x = source.FrequencyFlag ? p.Frequency : p.Power;
      TCorrPoint& out = copy->Point(i);
      source.Interpolate(x, out.Term1, out.Term2, out.Term3);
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
