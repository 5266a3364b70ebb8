/*
 * Checks that the scan range turns raw replies back into the device's S-parameters. Forward models
 * distort a known device with known error terms, the replies go in through the store calls, and
 * the corrected point must equal the device again. Paths 0 to 3 stand for S11, S21, S12 and S22,
 * each with three terms, and the port-1 reply is stored before the port-2 reply because a full
 * two-port correction needs both. Later tests cover frequency-offset mode, then port extension and
 * loss, and finally the grouped form of the twelve-term step, bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <complex>
#include <numbers>
#include <string>

#include "tests/support/ScanRangeFixture.h"

namespace {

using C = std::complex<double>;
// The expected values are worked in std::complex, so an error in TComplex arithmetic cannot cancel
// itself out on both sides.
C Std(const TComplex& z) { return {z.Re, z.Im}; }
TComplex Ours(const C& z) { return {z.real(), z.imag()}; }

// The tolerance is relative to the expected value, so an expected zero demands an exact zero. A
// NaN fails, since no comparison with it is true.
void ExpectClose(const TComplex& actual, const C& expected, double tolerance, const std::string& context) {
  EXPECT_LE(std::abs(Std(actual) - expected), tolerance * std::abs(expected)) << context << ": " << Std(actual)
                                                                            << " != " << expected;
}

// The result lies within -180..180 degrees, so expected angles must stay inside that range.
double DegreesOf(const TComplex& z) { return std::arg(Std(z)) * 180 / std::numbers::pi; }

// Terms that differ from point to point and from path to path.
TPathTerms Terms(int path, int point) {
  // The factor k scales both magnitudes and phases; path 2 at point 3 has k = 1.23. Terms taken
  // from a neighbouring point or path therefore give a visibly wrong result.
  const double k = 1 + 0.1 * path + 0.01 * point;
  if (path == 0 || path == 3)
    return {Ours(std::polar(0.9 * k, 0.3 * k)), Ours(std::polar(0.05 * k, -1.1 * k)), Ours(std::polar(0.12 * k, 2.0 * k))};
  // The transmission paths get a much smaller second term, 0.002 against 0.05 for the reflections.
  return {Ours(std::polar(0.8 * k, -0.7 * k)), Ours(std::polar(0.002 * k, 0.4 * k)), Ours(std::polar(0.09 * k, -2.4 * k))};
}

struct TDevice2 {
  C S11, S21, S12, S22;
};

// The magnitudes stay fixed and the phases turn with the point. S21 and S12 differ, so a mix-up of
// the two directions shows.
TDevice2 Dut(int point) {
  const double k = 1 + 0.2 * point;
  return {std::polar(0.3, 0.5 * k), std::polar(0.7, -1.2 * k), std::polar(0.6, -1.1 * k), std::polar(0.25, 2.1 * k)};
}

// The textbook forward models: what an analyzer with these error terms measures.
struct TMeasured {
  C S11, S21, S12, S22;
};

// Needs the terms of all four paths in order. Term1 multiplies, Term2 adds, and Term3 is the match
// seen by the device: at the driven port for paths 0 and 3, at the far port for paths 1 and 2.
TMeasured TwelveTermForward(const TDevice2& d, const TPathTerms* t) {
  const C er = Std(t[0].Term1), ed = Std(t[0].Term2), es = Std(t[0].Term3);
  const C et = Std(t[1].Term1), ex = Std(t[1].Term2), el = Std(t[1].Term3);
  const C et2 = Std(t[2].Term1), ex2 = Std(t[2].Term2), el2 = Std(t[2].Term3);
  const C er2 = Std(t[3].Term1), ed2 = Std(t[3].Term2), es2 = Std(t[3].Term3);
  const C det = d.S11 * d.S22 - d.S21 * d.S12;
  // Both parameters measured from one port share a denominator, which mixes the matches of two
  // paths. This is why no parameter can be corrected from its own path alone.
  const C nf = 1.0 - es * d.S11 - el * d.S22 + es * el * det;
  const C nr = 1.0 - es2 * d.S22 - el2 * d.S11 + es2 * el2 * det;
  return {ed + er * (d.S11 - el * det) / nf, ex + et * d.S21 / nf, ex2 + et2 * d.S12 / nr,
          ed2 + er2 * (d.S22 - el2 * det) / nr};
}

// The two-port model with the far match set to 0. Solved for s it reads (m - Term2) / (Term1 +
// Term3 * (m - Term2)), which is what the correction has to compute.
C OnePortForward(C s, const TPathTerms& t) {
  return Std(t.Term2) + Std(t.Term1) * s / (1.0 - Std(t.Term3) * s);
}

// --- Calibration types --------------------------------------------------------------------

TEST_F(ScanRangeTest, EachCalibrationTypeRecoversTheDeviceFromItsForwardModel) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  struct TCase {
    const char* Name;
    TCalType Type[4];
    bool Present[4];
  };
  const TCase cases[] = {
      {"full two-port", {TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort},
       {true, true, true, true}},
      {"one-path two-port, both ports",
       {TCalType::OnePathTwoPort, TCalType::OnePathTwoPort, TCalType::OnePathTwoPort, TCalType::OnePathTwoPort},
       {true, true, true, true}},
      {"full one-port and response thru",
       {TCalType::FullOnePort, TCalType::ResponseThru, TCalType::ResponseThru, TCalType::FullOnePort},
       {true, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    // The mask is set again here because each case works on the range that NewRange has just put
    // in place.
    Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
    for (int k = 0; k < 4; ++k)
      if (c.Present[k]) Range->SetCorrRange(k, Path(c.Type[k], [k](int i) { return Terms(k, i); }));
    for (int i = 0; i < Range->Count(); ++i) {
      const TPathTerms t[4] = {Terms(0, i), Terms(1, i), Terms(2, i), Terms(3, i)};
      const TDevice2 d = Dut(i);
      TMeasured m;
      C expectS21 = d.S21, expectS12 = d.S12;
      if (c.Type[0] == TCalType::FullTwoPort) {
        m = TwelveTermForward(d, t);
      } else {
        // Load match 0: the reflections are one-ports; the transmissions see the source
        // match of their port, which the enhanced response removes and a response does not.
        m.S11 = OnePortForward(d.S11, t[0]);
        m.S22 = OnePortForward(d.S22, t[3]);
        // With the far match at 0 the denominator of the two-port model shrinks to 1 - Term3 *
        // S11, where Term3 belongs to the reflection path of the same port.
        m.S21 = Std(t[1].Term2) + Std(t[1].Term1) * d.S21 / (1.0 - Std(t[0].Term3) * d.S11);
        m.S12 = Std(t[2].Term2) + Std(t[2].Term1) * d.S12 / (1.0 - Std(t[3].Term3) * d.S22);
        // A response calibration has no source match to remove, so that factor stays in the
        // expected value. At point 0 the product has magnitude 0.12 * 0.3 = 0.036, far above the
        // tolerance, so the two types cannot be confused.
        if (c.Type[1] == TCalType::ResponseThru) {
          expectS21 = d.S21 / (1.0 - Std(t[0].Term3) * d.S11);
          expectS12 = d.S12 / (1.0 - Std(t[3].Term3) * d.S22);
        }
      }
      StorePort1(i, Ours(m.S11), Ours(m.S21));
      StorePort2(i, Ours(m.S12), Ours(m.S22));
      // Read only after both replies, since the full two-port case leaves the point uncorrected
      // until the second one.
      const TScanPoint& p = Point(i);
      ExpectClose(p.S11, d.S11, 1e-12, "S11");
      ExpectClose(p.S21, expectS21, 1e-12, "S21");
      ExpectClose(p.S12, expectS12, 1e-12, "S12");
      ExpectClose(p.S22, d.S22, 1e-12, "S22");
    }
  }
}

// The terms are kept per point with their reciprocals once installed; the correction must
// follow every new installation and point list, and give what the step alone gives.
TEST_F(ScanRangeTest, FullTwoPortFollowsReplacedTermsAndPointLists) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  auto install = [&](int shift) {
    // The shift moves the terms along their table, so the second installation differs from the
    // first at each point.
    for (int k = 0; k < 4; ++k)
      Range->SetCorrRange(k, Path(TCalType::FullTwoPort, [k, shift](int i) { return Terms(k, i + shift); }));
  };
  // `node` is the point of the terms' table that falls on `point`.
  auto check = [&](int point, int node, const char* step) {
    SCOPED_TRACE(step);
    const TPathTerms t[4] = {Terms(0, node), Terms(1, node), Terms(2, node), Terms(3, node)};
    const TDevice2 d = Dut(point);
    const TMeasured m = TwelveTermForward(d, t);
    // The replies are made from the terms that should be in force; a correction still using older
    // terms would not return the device.
    StorePort1(point, Ours(m.S11), Ours(m.S21));
    StorePort2(point, Ours(m.S12), Ours(m.S22));
    const TScanPoint& p = Point(point);
    ExpectClose(p.S11, d.S11, 1e-12, "S11");
    ExpectClose(p.S22, d.S22, 1e-12, "S22");
    // The step alone, on the terms as interpolated to the sweep, gives the same bits.
    TPathTerms at[4];
    for (int k = 0; k < 4; ++k) {
      // The path number splits into two indices, k / 2 and k % 2: path 1 is (0, 1) and path 2 is
      // (1, 0).
      const TCorrPoint& q = Range->GetInterpolatedCorrRange(k / 2, k % 2)->Point(point);
      at[k] = {q.Term1, q.Term2, q.Term3};
    }
    const TComplex raw[4] = {p.RawS11, p.RawS21, p.RawS12, p.RawS22};
    TComplex alone[4];
    TScanRange::CorrectTwelveTerm(raw, at, alone);
    // Exact equality is required here, unlike the tolerance above, because the stored correction
    // and the single step must agree to the last bit.
    EXPECT_EQ(p.S11, alone[0]);
    EXPECT_EQ(p.S21, alone[1]);
    EXPECT_EQ(p.S12, alone[2]);
    EXPECT_EQ(p.S22, alone[3]);
  };
  install(0);
  check(1, 1, "first terms");
  install(7);
  // Table point 1 with shift 7 carries the terms of node 8.
  check(1, 8, "replaced terms");
  // 1, 1.5, ... 3 GHz: the table's last point (3 GHz) is now point 4.
  Sweep(1e9, 3e9, 5);
  // The last of the three table points has index 2, and 2 + 7 = 9. Point 4 falls exactly on it, so
  // the expected terms need no interpolation.
  check(4, 9, "a longer point list");
  for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, {});
  Range->SetMeasureMask(Measure::S11);
  // With the paths removed, a single port-1 reply passes through unchanged at once instead of
  // waiting for port 2.
  StorePort1(1, {0.3, 0.1}, {0.5, -0.2});
  EXPECT_EQ(Point(1).S11, TComplex(0.3, 0.1)) << "no terms left";
}

TEST_F(ScanRangeTest, FullTwoPortWaitsForThePort2Reply) {
  // Only S11 is asked for, yet its correction still needs the raw values of all four parameters.
  Range->SetMeasureMask(Measure::S11);
  for (int k = 0; k < 4; ++k)
    Range->SetCorrRange(k, Path(TCalType::FullTwoPort, [k](int i) { return Terms(k, i); }));
  StorePort1(1, {0.3, 0.1}, {0.5, -0.2});
  const TScanPoint& p = Point(1);
  EXPECT_EQ(p.S11, TComplex());
  EXPECT_EQ(p.S21, TComplex());
  // The point must not be announced while its value is still pending.
  EXPECT_TRUE(Range->UpdatedS11.empty());
  StorePort2(1, {0.4, 0.2}, {0.1, 0.1});
  EXPECT_NE(p.S11, TComplex());
  // The second reply fills in all four results, even S12, which is not in the mask.
  EXPECT_NE(p.S12, TComplex());
  EXPECT_EQ(Range->UpdatedS11, std::vector<int>{1});
}

TEST_F(ScanRangeTest, PathsMissingFromATwoPortCalibrationCountAsIdentity) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  // Full two-port with only paths 0 and 3: the transmission terms are ET = 1, EX = EL = 0.
  Range->SetCorrRange(0, Path(TCalType::FullTwoPort, [](int i) { return Terms(0, i); }));
  Range->SetCorrRange(3, Path(TCalType::FullTwoPort, [](int i) { return Terms(3, i); }));
  // Empty braces give the neutral terms, so the forward model describes the same missing paths as
  // the range.
  const TPathTerms t[4] = {Terms(0, 2), {}, {}, Terms(3, 2)};
  const TDevice2 d = Dut(2);
  const TMeasured m = TwelveTermForward(d, t);
  StorePort1(2, Ours(m.S11), Ours(m.S21));
  StorePort2(2, Ours(m.S12), Ours(m.S22));
  ExpectClose(Point(2).S21, d.S21, 1e-12, "S21");
  ExpectClose(Point(2).S22, d.S22, 1e-12, "S22");

  // One-path two-port of port 1 without its transmission path.
  NewRange();
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  Range->SetCorrRange(0, Path(TCalType::OnePathTwoPort, [](int i) { return Terms(0, i); }));
  const C s11 = OnePortForward(d.S11, Terms(0, 2));
  const C s21 = d.S21 / (1.0 - Std(Terms(0, 2).Term3) * d.S11);
  // One reply is enough for this type: S11 and S21 are corrected without any data from port 2.
  StorePort1(2, Ours(s11), Ours(s21));
  ExpectClose(Point(2).S11, d.S11, 1e-12, "S11");
  ExpectClose(Point(2).S21, d.S21, 1e-12, "S21 with the source match removed");
}

TEST_F(ScanRangeTest, ZeroTermsGiveNonFiniteValuesWithoutATrap) {
  Range->SetMeasureMask(Measure::S11 | Measure::S22);
  // A zero Term1 ends up as a divisor, so the result is infinite or NaN.
  for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(TCalType::FullTwoPort, {{0, 0}, {}, {}}));
  StorePort1(0, {0.3, 0}, {0.1, 0});
  StorePort2(0, {0.1, 0}, {0.2, 0});
  // One non-finite part is enough, as the other may be anything.
  EXPECT_FALSE(std::isfinite(Point(0).S11.Re) && std::isfinite(Point(0).S11.Im));
  EXPECT_FALSE(std::isfinite(Point(0).S22.Re) && std::isfinite(Point(0).S22.Im));
}

TEST_F(ScanRangeTest, CorrectionOffLeavesTheRawValues) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  // With correction on, S11 would come out as (0.5 + 0.5i - 0.1) / 2 = 0.2 + 0.25i, so the raw
  // value below proves that the step was skipped.
  Range->SetCorrRange(0, Path(TCalType::FullOnePort, {{2, 0}, {0.1, 0}, {}}));
  Range->SetCorrectionEnabled(false);
  StorePort1(0, {0.5, 0.5}, {0.3, 0});
  EXPECT_EQ(Point(0).S11, TComplex(0.5, 0.5));
  EXPECT_EQ(Point(0).S21, TComplex(0.3, 0));
}

// --- Frequency-offset mode ----------------------------------------------------------------

TEST_F(ScanRangeTest, OffsetModeScalesTheTransmissionMagnitudes) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
  Range->SetFOMState(true);
  struct TPort {
    C T1, T2, T3, T4;
    double F1, F2;
  };
  // The two ports get different values in every field, so terms taken from the wrong port change
  // the result.
  const TPort port[2] = {{{0.9, 0.1}, {0.02, 0.01}, {0.1, -0.05}, {0.07, 0.02}, 0.8, 1.1},
                         {{1.1, -0.2}, {0.01, -0.03}, {-0.06, 0.08}, {0.05, -0.04}, 0.9, 1.2}};
  for (int k = 0; k < 2; ++k) {
    TOwned<TFOMCorrRange> range = MakeOwned<TFOMCorrRange>(Range->SweepView());
    // This flag makes S21 and S12 subject to correction; the last part of the test clears it for
    // port 1.
    range->TransmissionValid = 1;
    for (int i = 0; i < range->Count(); ++i) {
      TFOMCorrPoint& p = range->Point(i);
      p.Term1 = Ours(port[k].T1);
      p.Term2 = Ours(port[k].T2);
      p.Term3 = Ours(port[k].T3);
      p.Term4 = Ours(port[k].T4);
      p.Factor1 = port[k].F1;
      p.Factor2 = port[k].F2;
    }
    // Ownership moves into the scan range, and the local handle must not be used afterwards.
    Range->SetFOMCorrRange(k, std::move(range));
  }
  const C a1{0.3, 0.2}, b2{0.2, -0.1};
  // The reference is 1, so the raw ratios equal the readings themselves.
  Range->StoreFOMReflection(0, 1, Ours(a1), {0, 0}, {1, 0});
  Range->StoreFOMTransmission(0, 1, {0, 0}, {0.5, 0});
  EXPECT_TRUE(Range->UpdatedS21.empty()) << "a corrected S21 waits for the port-2 reflection";
  // S22 is the last value that the corrected S21 needs, so this reply releases it.
  Range->StoreFOMReflection(1, 1, {0, 0}, Ours(b2), {1, 0});
  Range->StoreFOMTransmission(1, 1, {0.4, 0}, {0, 0});

  auto onePort = [](C m, const TPort& t) { return (m - t.T2) / (t.T1 + t.T3 * (m - t.T2)); };
  const C s11 = onePort(a1, port[0]);
  const C s22 = onePort(b2, port[1]);
  const TScanPoint& p = Point(1);
  ExpectClose(p.S11, s11, 1e-13, "S11");
  ExpectClose(p.S22, s22, 1e-13, "S22");
  // The reading is divided by Factor1 of the driving port and Factor2 of the receiving port, 0.5 /
  // (0.8 * 1.2) = 0.521, then scaled by the mismatch at both ports. S12 swaps the ports: 0.4 /
  // (0.9 * 1.1) = 0.404. The expected values are real, so a phase left in the result would fail.
  ExpectClose(p.S21, 0.5 / (port[0].F1 * port[1].F2) * std::abs((1.0 - port[0].T3 * s11) * (1.0 - port[1].T4 * s22)),
              1e-13, "S21");
  ExpectClose(p.S12, 0.4 / (port[1].F1 * port[0].F2) * std::abs((1.0 - port[1].T3 * s22) * (1.0 - port[0].T4 * s11)),
              1e-13, "S12");
  EXPECT_EQ(Range->UpdatedS11, std::vector<int>{1});
  EXPECT_EQ(Range->UpdatedS21, std::vector<int>{1});
  EXPECT_EQ(Range->UpdatedS22, std::vector<int>{1});
  EXPECT_EQ(Range->UpdatedS12, std::vector<int>{1});

  // Without the transmission terms the transmission pass announces the raw magnitude.
  Range->FOMCorrRange[0]->TransmissionValid = 0;
  // The flag was changed in place and not through SetFOMCorrRange, so the range derived from it is
  // dropped here by hand.
  Range->InterpFOMCorrRange[0].Reset();
  bool redraw = false;
  // Empties the update lists; otherwise point 1 would still stand in the list checked below.
  Range->NotifyPointsUpdated(redraw);
  Range->StoreFOMTransmission(0, 2, {0, 0}, {0.5, 0});
  EXPECT_EQ(Range->UpdatedS21, std::vector<int>{2});
  EXPECT_EQ(Point(2).S21, Point(2).RawS21);
}

// --- Port extension and loss --------------------------------------------------------------

TEST_F(ScanRangeTest, PortExtensionTurnsThePhasesByTheDelays) {
  struct TCase {
    const char* Name;
    bool FullTwoPort;
    double Ext1, Ext2;
    double S11, S21, S12, S22;  // degrees
  };
  // At 1 GHz a delay of 100 ps is 0.1 of a turn, 36 degrees. A reflection passes its port twice
  // and a transmission passes each port once: with 100 and 200 ps, S11 turns by 72, S21 by 36 + 72
  // = 108 and S22 by 144.
  const TCase cases[] = {
      {"port 1", false, 100e-12, 0, 72, 36, 36, 0},
      {"both ports", false, 100e-12, 200e-12, 72, 108, 108, 144},
      {"both ports after a full two-port correction", true, 100e-12, 200e-12, 72, 108, 108, 144},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
    // The paths are installed with their default terms, so the correction leaves the values alone
    // and any turn comes from the extension that follows.
    if (c.FullTwoPort)
      for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(TCalType::FullTwoPort));
    Range->SetPortExtensionsEnabled(true);
    Range->SetPortExtension(0, c.Ext1);
    Range->SetPortExtension(1, c.Ext2);
    // The expected degrees hold only at this frequency.
    ASSERT_EQ(Point(0).Frequency, 1e9);
    StorePort1(0, {0.5, 0}, {0.5, 0});
    StorePort2(0, {0.5, 0}, {0.5, 0});
    const TScanPoint& p = Point(0);
    EXPECT_NEAR(DegreesOf(p.S11), c.S11, 1e-9);
    EXPECT_NEAR(DegreesOf(p.S21), c.S21, 1e-9);
    EXPECT_NEAR(DegreesOf(p.S12), c.S12, 1e-9);
    EXPECT_NEAR(DegreesOf(p.S22), c.S22, 1e-9);
    // A delay changes the phase alone; the magnitude has to stay.
    for (const TComplex* s : {&p.S11, &p.S21, &p.S12, &p.S22}) EXPECT_NEAR(std::abs(Std(*s)), 0.5, 1e-15);
  }
}

TEST_F(ScanRangeTest, LossModelFollowsThePowerLawAndFallsBackToTheDCLoss) {
  InstallModel(6);  // up to 8 GHz
  NewRange();
  Sweep(1e9, 4e9, 4);  // 1, 2, 3, 4 GHz
  struct TCase {
    const char* Name;
    double L0;
    bool On1;
    double L1, F1;
    bool On2;
    double L2, F2;
    int Point;
    double Lf;  // dB
  };
  // With both terms the exponent follows from the two given losses, here log(1/3) / log(1/4),
  // about 0.79. With one usable term it is 0.5, so -1 dB at 1 GHz becomes -2 dB at 4 GHz. A DC
  // loss is added and only the excess over it grows: -0.5 + 2 * (-1 + 0.5) = -1.5 dB.
  const double n = std::log(1.0 / 3) / std::log(1.0 / 4);
  const TCase cases[] = {
      {"first term alone", 0, true, -1, 1e9, false, 0, 1e9, 3, -2},
      {"both terms", 0, true, -1, 1e9, true, -3, 4e9, 1, -std::pow(2, n)},
      {"both terms at the second point", 0, true, -1, 1e9, true, -3, 4e9, 3, -3},
      {"DC alone", -0.5, false, 0, 1e9, false, 0, 1e9, 2, -0.5},
      {"second term alone at its frequency", 0, false, 0, 1e9, true, -3, 4e9, 3, -3},
      {"second term alone", 0, false, 0, 1e9, true, -3, 4e9, 1, -3 * std::sqrt(0.5)},
      {"both at one frequency", 0, true, -1, 1e9, true, -3, 1e9, 3, -2},
      {"second term zero", 0, true, -1, 1e9, true, 0, 4e9, 3, -2},
      {"with a DC loss", -0.5, true, -1, 1e9, false, 0, 1e9, 3, -0.5 + 2 * (-1 + 0.5)},
      {"first term zero: no exponent", -0.5, true, 0, 1e9, true, -3, 4e9, 3, -0.5},
      {"first frequency zero", -0.5, true, -1, 0, false, 0, 1e9, 3, -0.5},
      {"first frequency negative", -0.5, true, -1, -1e9, false, 0, 1e9, 3, -0.5},
      {"DC alone, no reference frequency", -0.5, false, 0, 0, false, 0, 1e9, 1, -0.5},
      {"huge loss saturates", -1e4, false, 0, 1e9, false, 0, 1e9, 1, -1e4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case sets all seven loss fields of the port, so nothing carries over from the case
    // before.
    Range->ExtLossAtDC[0] = c.L0;
    Range->ExtLoss1Enabled[0] = c.On1;
    Range->ExtLoss1[0] = c.L1;
    Range->ExtFreq1[0] = c.F1;
    Range->ExtLoss2Enabled[0] = c.On2;
    Range->ExtLoss2[0] = c.L2;
    Range->ExtFreq2[0] = c.F2;
    double factor = -1;
    ASSERT_TRUE(Range->GetExtLossFactor(0, c.Point, factor));
    // Decibels become an amplitude factor, -2 dB giving about 0.794. For -10000 dB the power
    // underflows to 0 and so does the tolerance, so the factor must be exactly 0.
    EXPECT_NEAR(factor, std::pow(10.0, c.Lf / 20), 1e-12 * std::pow(10.0, c.Lf / 20));
    EXPECT_TRUE(std::isfinite(factor));
  }
  double factor = 7;
  // Without any loss the call returns false and leaves the output as it was.
  EXPECT_FALSE(Range->GetExtLossFactor(1, 0, factor)) << "no loss on port 2";
  EXPECT_EQ(factor, 7);
}

TEST_F(ScanRangeTest, LossScalesReflectionTwiceAndTransmissionOncePerPort) {
  InstallModel(6);
  NewRange();
  Sweep(1e9, 4e9, 4);
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  Range->SetPortExtensionsEnabled(true);
  Range->ExtLoss1Enabled = {1, 0};
  Range->ExtLoss1[0] = -1;  // -2 dB at 4 GHz
  Range->ExtLossAtDC[1] = -0.5;
  StorePort1(3, {0.5, 0}, {0.5, 0});
  // The signal passes port 1 twice, so -2 dB counts as -4 dB: 10^(-4/20) = 10^-0.2.
  EXPECT_NEAR(Point(3).S11.Re, 0.5 * std::pow(10, -0.2), 1e-15);
  // One pass through each port: -2 dB from port 1 and the -0.5 dB DC loss from port 2.
  EXPECT_NEAR(Point(3).S21.Re, 0.5 * std::pow(10, -0.1) * std::pow(10, -0.025), 1e-15);

  // Switched off, nothing changes whatever the values.
  Range->SetPortExtension(0, 1e-9);
  Range->SetPortExtensionsEnabled(false);
  // The reply is stored again because the loss is applied when a reply is stored.
  StorePort1(3, {0.5, 0}, {0.5, 0});
  EXPECT_EQ(Point(3).S11, TComplex(0.5, 0));
  EXPECT_EQ(Point(3).S21, TComplex(0.5, 0));
  EXPECT_FALSE(Range->IsPortExtensionActive(0));
}

// The step the store runs for a single reply reads its point's lane alone: on any lane of a
// group whose other lanes hold other terms it gives the bits of the point corrected on its
// own, for ordinary terms, signed zeros (0 + -0 is +0 in the "one +" sums), a zero tracking
// term or determinant, NaN, infinities, subnormals and values near the ends of the double
// range.
TEST(TwelveTermLanes, APointsLaneGivesThePointsOwnBits) {
  const double nan = std::nan(""), inf = INFINITY;
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e-310, -4e-320, 1e-160, 1e154, -1e300, inf, -inf, nan, 0.3};
  std::uint64_t state = 7;
  // Keeps the top 53 bits of a 64-bit state that wraps on overflow and maps them to -1 up to, but
  // not including, 1. The sequence is the same in each run.
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53 * 2 - 1;
  };
  auto bits = [](double x) {
    // Every NaN counts as one: its payload is not part of the result.
    std::uint64_t b = 0;
    if (std::isnan(x)) return std::uint64_t{1};
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  TTwelveTermGroup group;
  // Fills every lane first, so the early rounds already have foreign terms beside the lane under
  // test.
  for (int lane = 0; lane < TTwelveTermGroup::Points; ++lane) {
    // Terms no round's point has, so a step that read a neighbour's lane would show.
    const TPathTerms other[4] = {{{0.5, 0.5}, {0.25, -0.25}, {0.125, 0.5}}, {{2.0, 0}, {0.5, 0}, {-0.5, 0.25}},
                                 {{0, 2.0}, {0.75, 0}, {0.25, 0.25}}, {{0.5, -0.5}, {0, 0.5}, {0.5, 0}}};
    TScanRange::SetTwelveTermLane(group, lane, TScanRange::MakeTwelveTermPoint(other));
  }
  for (int round = 0; round < 4000; ++round) {
    TPathTerms terms[4];
    TComplex raw[4];
    for (int k = 0; k < 4; ++k) {
      terms[k] = {{0.9 + 0.4 * uniform(), 0.4 * uniform()}, {0.1 * uniform(), 0.1 * uniform()},
                  {0.3 * uniform(), 0.3 * uniform()}};
      raw[k] = {0.8 * uniform(), 0.8 * uniform()};
    }
    // After the first rounds, one or two parts at a time take a special value.
    if (round >= 100) {
      const int swaps = 1 + round % 2;
      for (int s = 0; s < swaps; ++s) {
        // Covers 32 targets: 0 to 23 are the parts of the four paths' three terms, 24 to 31 those
        // of the raw values. The remainders by 3 and 2 pick term and part together: 14 is the
        // imaginary part of path 2's Term3, 27 the real part of raw[1].
        const int which = static_cast<int>((uniform() + 1) * 16) % 32;
        const double value = specials[static_cast<std::size_t>((uniform() + 1) * 6.5) % std::size(specials)];
        TComplex& z = which < 24 ? (which % 3 == 0   ? terms[which / 6].Term1
                                    : which % 3 == 1 ? terms[which / 6].Term2
                                                     : terms[which / 6].Term3)
                                 : raw[(which - 24) / 2];
        (which % 2 ? z.Re : z.Im) = value;
      }
    }
    // Rounds 50 and 51 come before the random special values start at 100, so these two set-ups
    // stay intact.
    if (round == 50) terms[1].Term1 = {};                           // zero tracking term
    if (round == 51) {  // a zero determinant: one1 one2 = b c ELf ELr = 1
      for (int k = 0; k < 4; ++k) terms[k] = k == 0 || k == 3 ? TPathTerms{1.0, 0.0, 0.0} : TPathTerms{1.0, 0.0, 1.0};
      raw[0] = raw[3] = 0.0;
      raw[1] = raw[2] = 1.0;
    }
    const TTwelveTermPoint point = TScanRange::MakeTwelveTermPoint(terms);
    TComplex alone[4], lanes[4];
    TScanRange::CorrectTwelveTerm(raw, terms, alone);
    // The point in one lane of its group, the other lanes holding the earlier rounds' terms.
    const int lane = round % TTwelveTermGroup::Points;
    // The lane must be written before the grouped step reads it. Lanes take turns, so terms of
    // earlier rounds remain in the others.
    TScanRange::SetTwelveTermLane(group, lane, point);
    TScanRange::CorrectTwelveTerm(raw, group, lane, lanes);
    for (int k = 0; k < 4; ++k) {
      // The number after S in the message is an index in the order S11, S21, S12, S22.
      ASSERT_EQ(bits(lanes[k].Re), bits(alone[k].Re)) << "round " << round << " S" << k;
      ASSERT_EQ(bits(lanes[k].Im), bits(alone[k].Im)) << "round " << round << " S" << k;
    }
  }
}

}  // namespace
