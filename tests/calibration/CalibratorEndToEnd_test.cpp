// A full two-port calibration as the operator takes it: every standard measured by the
// calibrator through the real scanner from an instrument with known error terms, then
// applied; the device under test comes out as it is. And an apply that arrives while a
// standard is being swept.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calibration/Calibrator.h"
#include "core/FastIni.h"
#include "tests/support/CalSweepHarness.h"

namespace {

constexpr int N = 21;

// Error terms of one point by path: ER, ED, ES on 0 and 3; ET, EX, EL on 1 and 2.
struct TTerms {
  TComplex Path[4][3];
};

// Smooth, different per path and point, none of them zero.
TTerms TermsAt(int i) {
  const double x = static_cast<double>(i) / N;
  auto term = [x](double mag, double phase, double turn) { return TComplex::Polar(mag * (1 - 0.2 * x), phase + turn * x); };
  TTerms e;
  const double table[4][3][3] = {
      {{0.9, 0.3, -2.0}, {0.05, 1.1, 3.0}, {0.11, -0.7, 1.7}},
      {{0.85, -1.2, -4.0}, {0.002, 0.4, 2.2}, {0.09, 2.0, -1.3}},
      {{0.8, 0.9, -3.6}, {0.003, -2.4, 1.9}, {0.13, -1.6, 2.4}},
      {{0.95, -0.4, -1.8}, {0.07, 2.6, -2.7}, {0.08, 0.2, 1.4}},
  };
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 3; ++k) e.Path[p][k] = term(table[p][k][0], table[p][k][1], table[p][k][2]);
  return e;
}

// What the analyzer shows for a two-port s (S11, S21, S12, S22) through the terms.
TSParams Seen(const TTerms& e, const TSParams& s) {
  const TComplex one(1.0);
  const TComplex delta = s[0] * s[3] - s[1] * s[2];
  const TComplex es1 = e.Path[0][2], el1 = e.Path[1][2], el2 = e.Path[2][2], es2 = e.Path[3][2];
  const TComplex fwd = one - es1 * s[0] - el1 * s[3] + es1 * el1 * delta;
  const TComplex rev = one - es2 * s[3] - el2 * s[0] + es2 * el2 * delta;
  return {e.Path[0][1] + e.Path[0][0] * (s[0] - el1 * delta) / fwd,  // S11
          e.Path[1][1] + e.Path[1][0] * s[1] / fwd,                   // S21
          e.Path[2][1] + e.Path[2][0] * s[2] / rev,                   // S12
          e.Path[3][1] + e.Path[3][0] * (s[3] - el2 * delta) / rev};  // S22
}

// The device under test: a lossy, mismatched, non-reciprocal two-port.
TSParams Dut(int i) {
  const double x = static_cast<double>(i) / N;
  return {TComplex::Polar(0.3, 1 - 3 * x), TComplex::Polar(0.7, -2 - 5 * x), TComplex::Polar(0.6, 0.5 - 5 * x),
          TComplex::Polar(0.2, -1 + 2 * x)};
}

class CalibratorEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bench.Connect();
    TCalData& data = Bench.Data(*Bench.Channel);
    data.OnChange = [this, forward = data.OnChange](TObject* sender) {
      if (sender == &Calibrator) ++Events;
      if (forward) forward(sender);
    };
  }

  double Frequency(int i) const { return Bench.Range->ScanPoint(i)->Frequency; }
  const TCalKit& Kit() const { return *Bench.Kits->GetActiveKit(); }

  // What the instrument shows at every point with these standards on the two ports; the
  // thru joins them.
  std::vector<TSParams> Showing(int standard) const {
    std::vector<TSParams> out;
    for (int i = 0; i < N; ++i) {
      const double f = Frequency(i);
      const TTerms e = TermsAt(i);
      TSParams s{};
      if (standard == 3) {
        const TComplex t = Kit().GetThruSParams(f);
        const TComplex r = Kit().GetThruReflection(f);
        s = {r, t, t, r};
      } else {
        for (int k : {0, 1}) {
          const TComplex gamma = standard == 0   ? Kit().GetOpenGamma(k, f)
                                 : standard == 1 ? Kit().GetShortGamma(k, f)
                                                 : Kit().GetLoadGamma(k, f);
          s[k ? 3 : 0] = gamma;
        }
      }
      out.push_back(Seen(e, s));
    }
    return out;
  }

  TStrings SaveText() const {
    TFastIni ini("");
    Bench.Channel->SaveToIni(&ini, "Channel0", 1);
    return ini.GetStrings();
  }

  // One standard measured as the keys do, with what must hold after every measurement.
  void Measure(std::uint8_t standard, std::uint8_t port) {
    SCOPED_TRACE(std::to_string(standard) + " on port " + std::to_string(port));
    Bench.SetReplies(Showing(standard == 4 ? 2 : standard));
    const TStrings before = SaveText();
    const int events = Events;
    const int completions = Bench.Beeper.Completions;
    Calibrator.MeasureStandard(Bench.Channel.get(), standard, port, -1, false, false);
    ASSERT_TRUE(Bench.PumpUntil([&] { return Calibrator.State == 0; }));
    EXPECT_EQ(Events, events + 1);
    EXPECT_EQ(Bench.Beeper.Completions, completions + 1);
    EXPECT_EQ(Bench.Beeper.Warnings, 0);
    EXPECT_EQ(SaveText(), before);
  }

  void MeasureAll() {
    for (std::uint8_t standard : {0, 1, 2})
      for (std::uint8_t port : {0, 1}) Measure(standard, port);
    Measure(3, 2);
    Measure(4, 2);
  }

  TCalSweepHarness Bench{N, 1e9, 3e9};
  TCalibrator Calibrator;
  int Events = 0;
};

TEST_F(CalibratorEndToEndTest, MeasuredStandardsCorrectTheDevice) {
  ASSERT_NO_FATAL_FAILURE(MeasureAll());
  Calibrator.ApplyCalibration(Bench.Channel.get(), TCalType::FullTwoPort, 2);
  ASSERT_TRUE(Bench.Range->CorrectionEnabled);

  std::vector<TSParams> seen;
  for (int i = 0; i < N; ++i) seen.push_back(Seen(TermsAt(i), Dut(i)));
  Bench.SetReplies(seen);
  Bench.SweepOnce();
  const std::vector<TSParams> corrected = Bench.Corrected();
  for (int i = 0; i < N; ++i) {
    for (int k = 0; k < 4; ++k) {
      // The replies carry single precision, the solution magnifies it a little.
      EXPECT_LT((corrected[i][k] - Dut(i)[k]).Abs(), 2e-5) << "point " << i << " parameter " << k;
    }
  }
}

TEST_F(CalibratorEndToEndTest, AnApplyWhileAStandardIsSweptEndsTheSweepFirst) {
  ASSERT_NO_FATAL_FAILURE(MeasureAll());
  Bench.SetReplies(Showing(0));
  const int completions = Bench.Beeper.Completions;
  Calibrator.MeasureStandard(Bench.Channel.get(), 0, 0, -1, false, false);
  ASSERT_EQ(Calibrator.State, 1);
  Calibrator.ApplyCalibration(Bench.Channel.get(), TCalType::FullTwoPort, 2);
  EXPECT_EQ(Calibrator.State, 0);
  EXPECT_EQ(Calibrator.Snapshot, nullptr);
  // Later sweeps restore nothing over the new terms.
  const int sweeps = Bench.Sweeps;
  ASSERT_TRUE(Bench.PumpUntil([&] { return Bench.Sweeps >= sweeps + 2; }));
  EXPECT_TRUE(Bench.Range->CorrectionEnabled);
  for (int path = 0; path < 4; ++path) EXPECT_NE(Bench.Range->CorrRange[path].get(), nullptr) << path;
  EXPECT_EQ(Bench.Beeper.Completions, completions);
  EXPECT_EQ(Bench.Beeper.Warnings, 0);
}

}  // namespace
