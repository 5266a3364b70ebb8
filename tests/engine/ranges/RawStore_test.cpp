/*
 * Checks how receiver readings become the stored values of a raw scan point: ratios to the
 * reference, factory correction, averaging and receiver magnitudes. The expected values are worked
 * out with std::complex, independently of the range's own complex type. Most tests set a measure
 * mask, store readings for a source port and point index, then read the point back. The later ones
 * cover what surrounds the stores: the average count, change flags, restart requests and the
 * smoothed sweep duration. Within a sweep the points are stored first, then CountAveragedSweep and
 * SweepFinished are called in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/FakeClock.h"
#include "tests/support/RawRangeFixture.h"

namespace {

using C = std::complex<double>;
C Std(const TComplex& z) { return {z.Re, z.Im}; }
TComplex Ours(const C& z) { return {z.real(), z.imag()}; }

// The tolerance is absolute near zero and relative for large values: 1e-12 for an expected 0, but
// about 1e288 for one of 1e300, where a fixed tolerance would be finer than a double can resolve.
void ExpectNear(const TComplex& actual, const C& expected, const std::string& context) {
  EXPECT_NEAR(actual.Re, expected.real(), 1e-12 * (1 + std::abs(expected))) << context;
  EXPECT_NEAR(actual.Im, expected.imag(), 1e-12 * (1 + std::abs(expected))) << context;
}

// Every term has a nonzero imaginary part, so a dropped conjugate or a wrong sign changes the
// result.
const TComplex M{0.3, -0.4}, T1{0.9, 0.1}, D1{0.05, -0.02}, S1{0.1, 0.2}, X1{0.01, 0.003}, L1{-0.2, 0.15};
const TComplex G2{0.25, 0.35};

TEST(RawCorrection, FormulasAgreeWithStandardComplexArithmetic) {
  using R = TRawScanRange;
  const C m = Std(M), t = Std(T1), d = Std(D1), s = Std(S1), x = Std(X1), l = Std(L1), g2 = Std(G2);
  ExpectNear(R::CorrectOnePort(M, T1, D1, S1), (m - d) / ((m - d) * s + t), "one port");
  ExpectNear(R::CorrectTransmission(M, G2, T1, S1), m / t * (1.0 - s * g2), "transmission");
  ExpectNear(R::CorrectTransmissionIsol(M, G2, T1, S1, X1), (m - x) / t * (1.0 - s * g2), "with isolation");
  ExpectNear(R::CorrectResponse(M, T1, X1), (m - x) / t, "response");
  ExpectNear(R::CorrectMagnitudeTwoPort(M, G2, L1, 0.8, S1, D1), m / 0.8 * std::abs((1.0 - s * g2) * (1.0 - d * l)),
             "two-port magnitude");
  EXPECT_NEAR(R::CorrectMagnitude(G2, S1, 0.7, 0.8), std::abs(1.0 - s * g2) * 0.7 / 0.8, 1e-15);

  // An exactly zero divisor leaves the measured value as it was; a tiny one divides.
  const TComplex zero{0, 0};
  // This tracking term is the exact negative of (M - D1) * S1, the product it is added to in the
  // divisor, so the sum is exactly zero and not merely small.
  EXPECT_EQ(R::CorrectOnePort(M, -(M - D1) * S1, D1, S1), M);
  EXPECT_EQ(R::CorrectTransmission(M, G2, zero, S1), M);
  EXPECT_EQ(R::CorrectTransmissionIsol(M, G2, zero, S1, X1), M);
  EXPECT_EQ(R::CorrectResponse(M, zero, X1), M);
  // The mismatch factor is dropped together with the division: the result is the plain 0.7, not
  // 0.7 times |1 - s * g2|.
  EXPECT_EQ(R::CorrectMagnitude(G2, S1, 0.7, 0.0), 0.7);
  EXPECT_EQ(R::CorrectMagnitudeTwoPort(M, G2, L1, 0.0, S1, D1), M);
  ExpectNear(R::CorrectResponse(M, TComplex(1e-300, 0), zero), m / 1e-300, "tiny divisor");
  // Scaled division: no overflow in the intermediate products.
  const TComplex big{1e300, 1e300};
  // The textbook quotient would square the divisor's parts to 1e600, far beyond the largest double
  // of about 1.8e308, though the true result is 1.
  ExpectNear(R::CorrectResponse(big, big, zero), C(1, 0), "huge operands");
}

TEST_F(RawRangeTest, OrdinaryStoreCorrectsWithTheFactoryTermsOfTheSourcePort) {
  TKnownTerms terms;
  TAppContext::Instance().Attach<IFactoryPower>(&terms);
  Sweep(1e8, 2e8, 3);
  Range->SetMeasureMask(Measure::S11 | Measure::S22 | Measure::R1);
  // This reference is held across the stores, so nothing between here and the last check may
  // rebuild the point list.
  const TRawScanPoint& p = Range->Point(1);
  const C a{0.5, 0.1}, b{0.2, -0.3}, r{1.1, 0.2};

  struct TCase {
    bool Correction;
    const char* Name;
  };
  for (const TCase c : {TCase{true, "corrected"}, TCase{false, "uncorrected"}}) {
    Range->SetSystemCorrection(c.Correction);
    Range->StoreRawPoint(0, 1, Ours(a), Ours(b), Ours(r));
    // The readings are swapped for source port 2, whose reflection arrives at receiver B. Both
    // passes therefore have a / r as reflection and b / r as transmission, and differ only in the
    // terms of their port.
    Range->StoreRawPoint(1, 1, Ours(b), Ours(a), Ours(r));
    C s11 = a / r, s21 = b / r, s22 = a / r, s12 = b / r;
    if (c.Correction) {
      // The reflection must be corrected first, because the transmission's mismatch factor uses
      // the corrected reflection and not the measured one.
      const auto port = [&](int k, C m, C& reflection, C& transmission) {
        const C tr = Std(p.SysTracking[k]), di = Std(p.SysDirectivity[k]), sm = Std(p.SysSourceMatch[k]);
        reflection = (m - di) / ((m - di) * sm + tr);
        transmission = transmission / Std(p.SysTransmission[k]) * (1.0 - sm * reflection);
      };
      port(0, a / r, s11, s21);
      port(1, a / r, s22, s12);
    }
    ExpectNear(p.RawS11, s11, std::string(c.Name) + " S11");
    ExpectNear(p.RawS21, s21, std::string(c.Name) + " S21");
    ExpectNear(p.RawS22, s22, std::string(c.Name) + " S22");
    ExpectNear(p.RawS12, s12, std::string(c.Name) + " S12");
    // Magnitudes with the receiver factors.
    const double fa = c.Correction ? p.RcvFactorA : 1, fb = c.Correction ? p.RcvFactorB : 1;
    // The index of A and B is the source port of the pass, while the factor belongs to the
    // receiver: A[1] is the swapped reading b times the factor of A. The reference goes to R1 in
    // the first pass and to R2 in the second.
    EXPECT_DOUBLE_EQ(p.A[0], std::abs(a) * fa) << c.Name;
    EXPECT_DOUBLE_EQ(p.B[0], std::abs(b) * fb) << c.Name;
    EXPECT_DOUBLE_EQ(p.A[1], std::abs(b) * fa) << c.Name;
    EXPECT_DOUBLE_EQ(p.B[1], std::abs(a) * fb) << c.Name;
    EXPECT_DOUBLE_EQ(p.R1, std::abs(r) * (c.Correction ? p.RcvFactorR1 : 1)) << c.Name;
    EXPECT_DOUBLE_EQ(p.R2, std::abs(r) * (c.Correction ? p.RcvFactorR2 : 1)) << c.Name;
  }
}

// The term is rewritten in the point between stores, so a store has to divide by the term's
// present value; a reciprocal kept from installation would give the old result.
TEST_F(RawRangeTest, TransmissionTermChangedAfterInstallationIsTheOneDividedBy) {
  TKnownTerms terms;
  TAppContext::Instance().Attach<IFactoryPower>(&terms);
  Sweep(1e8, 2e8, 3);
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  TRawScanPoint& p = *Range->RawPoint(1);
  const C a{0.5, 0.1}, b{0.2, -0.3};
  for (const C term : {C{0.5, 0.5}, C{0, 0}, C{2, -1}}) {
    p.SysTransmission[0] = Ours(term);
    Range->StoreRawPoint(0, 1, Ours(a), Ours(b), TComplex(1.0));
    const C sm = Std(p.SysSourceMatch[0]), s11 = Std(p.RawS11);
    // With a term of zero the measured b stays as it is, without the mismatch factor. The
    // reference of 1 makes the ratio equal to b.
    ExpectNear(p.RawS21, term == C{0, 0} ? b : b / term * (1.0 - sm * s11), "transmission term");
  }
}

TEST_F(RawRangeTest, WhatTheMaskAsksForIsAllThatIsStored) {
  struct TCase {
    TMeasureMask Mask;
    bool SParameters, Receivers;
  };
  // One bit of a group is enough for the whole group: S12 alone also stores S11 and S21 of a pass
  // from port 1, and B2 alone also stores A[0].
  for (const TCase c : {TCase{0, false, false}, TCase{Measure::S12, true, false}, TCase{Measure::B2, false, true},
                        TCase{Measure::S21 | Measure::R1, true, true}}) {
    // A fresh range for each case, since values stored by the case before would hide a store that
    // should not happen.
    MakeRange();
    Range->SetMeasureMask(c.Mask);
    // The reference of 1 makes the ratios 2 and 3, and R1 reads 1 whether it is stored or not.
    Range->StoreRawPoint(0, 0, {2, 0}, {3, 0}, {1, 0});
    const TRawScanPoint& p = Range->Point(0);
    EXPECT_EQ(p.RawS11, c.SParameters ? TComplex(2) : TComplex(0)) << c.Mask;
    EXPECT_EQ(p.RawS21, c.SParameters ? TComplex(3) : TComplex(0)) << c.Mask;
    EXPECT_EQ(p.A[0], c.Receivers ? 2.0 : 0.0) << c.Mask;
    EXPECT_EQ(p.R1, 1.0) << c.Mask;  // its value at creation
  }
}

TEST_F(RawRangeTest, OffsetStoresKeepReflectionComplexAndTransmissionAsMagnitude) {
  TKnownTerms terms;
  TAppContext::Instance().Attach<IFactoryPower>(&terms);
  Sweep(1e8, 2e8, 2);
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22 | Measure::R1);
  const TRawScanPoint& p = Range->Point(0);
  const C a{0.5, 0.1}, b{0.2, -0.3}, r{1.1, 0.2};
  // The order matters: the transmission store is given no reference, so it relies on the reference
  // magnitude and the corrected reflection that this store leaves in the point.
  Range->StoreRawPointFOM(0, 0, Ours(a), Ours(b), Ours(r));
  Range->StoreRawTransmissionFOM(0, 0, Ours(a), Ours(b));
  // Twice the reference, so that the magnitudes kept for the two source ports can be told apart.
  Range->StoreRawPointFOM(1, 0, Ours(a), Ours(b), Ours(r * 2.0));
  Range->StoreRawTransmissionFOM(1, 0, Ours(a), Ours(b));

  EXPECT_DOUBLE_EQ(p.FOMRefMagnitude1, std::abs(r));
  EXPECT_DOUBLE_EQ(p.FOMRefMagnitude2, std::abs(r * 2.0));
  const C s11 = (a / r - Std(p.SysDirectivity[0])) /
                ((a / r - Std(p.SysDirectivity[0])) * Std(p.SysSourceMatch[0]) + Std(p.SysTracking[0]));
  ExpectNear(p.RawS11, s11, "S11");
  // Source and receiver work at different frequencies here, so only magnitudes are used: |b| /
  // |r|, scaled by the receiver factors of B over R1, times the size of the mismatch factor.
  const double s21 = std::abs(1.0 - Std(p.SysSourceMatch[0]) * s11) * (std::abs(b) / std::abs(r)) /
                     (p.RcvFactorR1 / p.RcvFactorB);
  EXPECT_NEAR(p.RawS21.Re, s21, 1e-12 * s21);
  EXPECT_EQ(p.RawS21.Im, 0.0);
  EXPECT_EQ(p.RawS12.Im, 0.0);
  EXPECT_GT(p.RawS12.Re, 0.0);
  // Receivers: each pass stores the receiver at its own frequency.
  EXPECT_DOUBLE_EQ(p.A[0], std::abs(a) * p.RcvFactorA);
  EXPECT_DOUBLE_EQ(p.B[0], std::abs(b) * p.RcvFactorB);
  EXPECT_DOUBLE_EQ(p.A[1], std::abs(a) * p.RcvFactorA);
  EXPECT_DOUBLE_EQ(p.B[1], std::abs(b) * p.RcvFactorB);
}

TEST_F(RawRangeTest, BadReadingsAndIndexesNeitherTrapNorReachOtherPoints) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::R1);
  // A reference of zero gives ratios that are not finite. They are stored as such, and the store
  // must return normally.
  Range->StoreRawPoint(0, 0, {1, 0}, {1, 0}, {0, 0});
  EXPECT_FALSE(std::isfinite(Range->Point(0).RawS11.Re));
  EXPECT_FALSE(std::isfinite(Range->Point(0).RawS21.Re));

  const TComplex s11Before = Range->Point(1).RawS11;
  const std::array<double, 2> aBefore = Range->Point(1).A;
  // Just below the list, just past its end and far beyond it. Point 1 is the witness that must
  // keep its values.
  for (const int index : {-1, Range->Count(), 1 << 20}) {
    Range->StoreRawPoint(0, index, {1, 0}, {1, 0}, {1, 0});
    Range->StoreRawPointFOM(1, index, {1, 0}, {1, 0}, {1, 0});
    Range->StoreRawTransmissionFOM(0, index, {1, 0}, {1, 0});
  }
  // The index is valid here, so only the port can make the store leave point 1 alone.
  for (const int port : {-1, 2}) Range->StoreRawPoint(port, 1, {1, 0}, {1, 0}, {1, 0});
  EXPECT_EQ(Range->Point(1).RawS11, s11Before);
  EXPECT_EQ(Range->Point(1).A, aBefore);
}

TEST_F(RawRangeTest, AveragingIsThePlainMeanUpToTheFactorThenFollowsTheSignal) {
  Range->SetMeasureMask(Measure::S11 | Measure::R1);
  Range->SetAverageFactor(4);
  Range->SetAverageEnabled(true);
  Range->RestartAveraging();
  int completes = 0;
  Range->OnSweepComplete = [&](TObject* sender) {
    EXPECT_EQ(sender, Range);
    ++completes;
  };
  struct TSweepRow {
    double Reading;
    double Expected;  // stored after the sweep
    int Completes;    // sweep-complete notifications so far
  };
  // Up to the factor of 4 this is the plain mean: (1 + 3 + 5 + 7) / 4 = 4, and the fourth sweep is
  // the first complete one. From then on the old average weighs 4 and the new reading 1: (16 + 14)
  // / 5 = 6, then (24 + 0) / 5 = 4.8, and each sweep is complete.
  const TSweepRow rows[] = {
      {1, 1, 0}, {3, 2, 0}, {5, 3, 0}, {7, 4, 1},
      {14, (4 * 4 + 14) / 5.0, 2},
      {0, (4 * 6.0 + 0) / 5.0, 3},
  };
  int sweep = 0;
  for (const TSweepRow& row : rows) {
    ++sweep;
    for (int i = 0; i < Range->Count(); ++i) Range->StoreRawPoint(0, i, {row.Reading, 0}, {0, 0}, {1, 0});
    // Counted before it is finished, so the fourth sweep ends with the count already at 4 and is
    // reported complete.
    Range->CountAveragedSweep();
    Range->SweepFinished();
    EXPECT_DOUBLE_EQ(Range->Point(7).RawS11.Re, row.Expected) << "sweep " << sweep;
    EXPECT_DOUBLE_EQ(Range->Point(7).A[0], row.Expected) << "sweep " << sweep;
    EXPECT_EQ(completes, row.Completes) << "sweep " << sweep;
  }
  // Two more sweeps were counted, but the count stops at the factor.
  EXPECT_EQ(Range->AverageCount, 4);

  // A trigger-mode change keeps the average; a mask change starts it over.
  Range->SetTriggerMode(TTriggerMode::Single);
  EXPECT_EQ(Range->AverageCount, 4);
  Range->SetMeasureMask(Measure::S11);
  EXPECT_EQ(Range->AverageCount, 0);
  Range->StoreRawPoint(0, 7, {9, 0}, {0, 0}, {1, 0});
  // With the count at 0 the reading replaces the old average of 4.8 instead of being mixed into
  // it.
  EXPECT_EQ(Range->Point(7).RawS11.Re, 9);
}

TEST_F(RawRangeTest, WithoutAveragingAndWithIdentityTermsTheRawValueIsTheRatioExactly) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  const TComplex a{0.123456789, -0.987654321}, b{1e-3, 7e-4}, r{0.333, 0.777};
  Range->StoreRawPoint(0, 3, a, b, r);
  // Compared without tolerance: identity terms reduce the correction to a division by 1, which
  // must not cost a single bit.
  EXPECT_EQ(Range->Point(3).RawS11, a / r);
  EXPECT_EQ(Range->Point(3).RawS21, b / r);
}

TEST_F(RawRangeTest, AverageSettingsClampAndReportTheirChange) {
  struct TCase {
    int Factor;
    int Stored;
  };
  for (const TCase c : {TCase{0, 1}, TCase{-7, 1}, TCase{5000, 999}, TCase{37, 37}}) {
    Range->SetAverageFactor(c.Factor);
    EXPECT_EQ(Range->AverageFactor, c.Stored) << c.Factor;
  }
  Flags.clear();
  // 37 is already stored by the last case above, and averaging is still off, so neither call
  // changes anything or reports.
  Range->SetAverageFactor(37);
  Range->SetAverageEnabled(false);
  EXPECT_TRUE(Flags.empty());
  Range->SetAverageEnabled(true);
  Range->SetTriggerMode(TTriggerMode::Hold);
  Range->SetTriggerMode(static_cast<TTriggerMode>(7));  // unknown: ignored
  Range->SetSystemCorrection(false);
  Range->RestartAveraging();
  EXPECT_EQ(Flags, (std::vector<TRangeChangeFlags>{2, 1, 1, 1}));
  EXPECT_EQ(Range->TriggerMode, TTriggerMode::Hold);
}

TEST_F(RawRangeTest, ChangeFlagsRestartTheAverageAndFrameTheAdjustment) {
  struct TCase {
    TRangeChangeFlags Flags;
    bool Restarts;
  };
  Range->SetAverageEnabled(true);
  // Only flag 1 keeps the average. The count is set anew for each flag, so no case depends on the
  // one before.
  for (const TCase c : {TCase{1, false}, TCase{2, true}, TCase{4, true}, TCase{8, true}, TCase{16, true},
                        TCase{32, true}}) {
    Range->AverageCount = 3;
    Range->NotifyChange(c.Flags);
    EXPECT_EQ(Range->AverageCount, c.Restarts ? 0 : 3) << int(c.Flags);
  }
  std::vector<bool> adjustingSeen;
  Range->OnChangeFlags = [&](TObject*, TRangeChangeFlags) { adjustingSeen.push_back(Range->Adjusting); };
  Range->BeginUpdate();
  // The start sets Adjusting before the listeners hear of it, and the end clears it only after
  // they have heard, so both calls see true.
  Range->NotifyChange(RangeChange::AdjustStart);
  EXPECT_TRUE(Range->Adjusting);
  Range->NotifyChange(RangeChange::AdjustDone);
  EXPECT_FALSE(Range->Adjusting);
  Range->EndUpdate();
  // Both heard at once inside the bracket, both while adjusting.
  EXPECT_EQ(adjustingSeen, (std::vector<bool>{true, true}));
}

TEST_F(RawRangeTest, RequestRestartAsksTheSchedulerOnlyWhenOneListens) {
  Range->RequestRestart();
  EXPECT_EQ(Restarts, 1);
  Range->OnRestart = nullptr;
  Range->RequestRestart();
  EXPECT_EQ(Restarts, 1);
}

TEST_F(RawRangeTest, SweepDurationIsSmoothedOverCompleteSweepsOnly) {
  FakeClock clock;
  // Attached before the range is made, so that the first second is measured on this clock from the
  // range's creation.
  TAppContext::Instance().Attach<IClock>(&clock);
  MakeRange();
  Range->SetAverageFactor(2);
  clock.AdvanceMs(1000);
  Range->CountAveragedSweep();
  Range->SweepFinished();
  // Each complete sweep adds a tenth of its time to nine tenths of the old value: (9 * 0 + 1.0) *
  // 0.1 = 0.1. Averaging is off, so one sweep is complete despite the factor of 2.
  EXPECT_DOUBLE_EQ(Range->SweepDuration, 0.1);
  // An incomplete average does not count.
  Range->SetAverageEnabled(true);
  clock.AdvanceMs(500);
  Range->CountAveragedSweep();
  Range->SweepFinished();
  EXPECT_DOUBLE_EQ(Range->SweepDuration, 0.1);
  clock.AdvanceMs(500);
  Range->CountAveragedSweep();
  Range->SweepFinished();
  // The time runs over both sweeps of the average, 0.5 s + 0.5 s, which gives (0.9 + 1.0) * 0.1 =
  // 0.19.
  EXPECT_DOUBLE_EQ(Range->SweepDuration, (9 * 0.1 + 1.0) * 0.1);
}

}  // namespace
