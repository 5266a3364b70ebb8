// Storing the instrument's readings into a raw scan point: factory correction, then the
// average over sweeps. Called once per reply; nothing here allocates.

#include "engine/ranges/RawScanRange.h"

// The correction formulas are inline in the header: they run for every reply.

// --- Stores -------------------------------------------------------------------------------

void TRawScanRange::StoreRawPoint(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                  const TComplex& r) {
  // A reply for an unknown point or port is dropped without an error; StoreRawPointAt takes the
  // point by reference and needs it to exist.
  TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(sourcePort)) return;
  StoreRawPointAt(*p, sourcePort, point, a, b, r);
}

void TRawScanRange::StoreRawPointFOM(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                     const TComplex& r) {
  TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(sourcePort)) return;
  const bool sc = SystemCorrection;
  if (MeasureMask & Measure::SParameters) {
    if (sourcePort == 0) {
      // The reference magnitude is kept without averaging or correction because
      // StoreRawTransmissionFOM divides by it, so this pass has to come first for the same port
      // and point.
      p->FOMRefMagnitude1 = r.Abs();
      TComplex m = Divide(a, r);
      // Correction precedes averaging, so RawS11 is an average of corrected values.
      if (sc) m = CorrectOnePort(m, p->SysTracking[0], p->SysDirectivity[0], p->SysSourceMatch[0]);
      p->RawS11 = AverageComplex(p->RawS11, m);
    } else {
      p->FOMRefMagnitude2 = r.Abs();
      TComplex m = Divide(b, r);
      if (sc) m = CorrectOnePort(m, p->SysTracking[1], p->SysDirectivity[1], p->SysSourceMatch[1]);
      p->RawS22 = AverageComplex(p->RawS22, m);
    }
  }
  if (MeasureMask & Measure::Receivers) {
    if (sourcePort == 0) {
      // The index is the source port: with port 0 driving, a lands in A[0] here and b in B[0] in
      // the transmission pass.
      p->A[0] = AverageScalar(p->A[0], a.Abs() * (sc ? p->RcvFactorA : 1.0));
      p->R1 = AverageScalar(p->R1, r.Abs() * (sc ? p->RcvFactorR1 : 1.0));
    } else {
      p->B[1] = AverageScalar(p->B[1], b.Abs() * (sc ? p->RcvFactorB : 1.0));
      p->R2 = AverageScalar(p->R2, r.Abs() * (sc ? p->RcvFactorR2 : 1.0));
    }
  }
}

void TRawScanRange::StoreRawTransmissionFOM(int sourcePort, int point, const TComplex& a, const TComplex& b) {
  TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(sourcePort)) return;
  const bool sc = SystemCorrection;
  if (MeasureMask & Measure::SParameters) {
    if (sourcePort == 0) {
      // Wave and reference come from different passes, so only magnitudes are divided: 0.5 over a
      // kept reference of 2.0 gives 0.25 before correction.
      double s = b.Abs() / p->FOMRefMagnitude1;
      // RawS11 is used as the reflection pass left it, already corrected and averaged.
      if (sc) s = CorrectMagnitude(p->RawS11, p->SysSourceMatch[0], s, p->RcvFactorR1 / p->RcvFactorB);
      // The result has no phase; the average runs on the real part alone.
      p->RawS21 = TComplex(AverageScalar(p->RawS21.Re, s), 0.0);
    } else {
      double s = a.Abs() / p->FOMRefMagnitude2;
      if (sc) s = CorrectMagnitude(p->RawS22, p->SysSourceMatch[1], s, p->RcvFactorR2 / p->RcvFactorA);
      p->RawS12 = TComplex(AverageScalar(p->RawS12.Re, s), 0.0);
    }
  }
  if (MeasureMask & Measure::Receivers) {
    if (sourcePort == 0)
      p->B[0] = AverageScalar(p->B[0], b.Abs() * (sc ? p->RcvFactorB : 1.0));
    else
      p->A[1] = AverageScalar(p->A[1], a.Abs() * (sc ? p->RcvFactorA : 1.0));
  }
}
