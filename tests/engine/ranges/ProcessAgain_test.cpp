// A change of the channel's processing applies to what the points hold at once: every
// point is processed again from the readings of its last measurement, so that no point
// reads as processed by another chain than its neighbours, whether the sweep goes on or
// stands. A point whose measurement lacks what the new processing needs reads as not
// measured; values a state brought, with no readings behind them, stay as they are.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ComplexMath.h"
#include "core/FastIni.h"
#include "engine/ranges/FixtParam.h"
#include "tests/support/SMatrices.h"
#include "tests/support/ScanRangeFixture.h"

// Named: the suites of this folder share a unity batch, and FixtureSim's have these names.
namespace process_again {
namespace {

using s_matrices::Cascade;
using s_matrices::Matrix;

const TMatrix2x2 Fixture = Matrix({0.05, 0.1}, {0.9, -0.2}, {0.85, -0.25}, {-0.1, 0.02});
const TMatrix2x2 DeviceA = Matrix({0.2, -0.1}, {0.7, 0.2}, {0.6, -0.3}, {-0.15, 0.05});
const TMatrix2x2 DeviceB = Matrix({-0.3, 0.2}, {0.5, 0.1}, {0.45, 0.15}, {0.1, -0.2});

void ExpectNear(const TComplex& actual, const TComplex& expected, const std::string& what) {
  EXPECT_NEAR(actual.Re, expected.Re, 1e-12) << what;
  EXPECT_NEAR(actual.Im, expected.Im, 1e-12) << what;
}

class ProcessAgainTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    Range->OnPointsUpdated = [this](bool&) { Announced = Range->UpdatedS11; };
  }

  // Port 1's network, the same at every frequency.
  void DeembedPort1(bool on) {
    if (on) {
      TFixtParam network;
      std::string text = "# Hz S RI R 50\n";
      for (const char* f : {"1", "1e11"}) {
        text += f;
        for (const TComplex& z : {Fixture(0, 0), Fixture(1, 0), Fixture(0, 1), Fixture(1, 1)})
          text += " " + std::to_string(z.Re) + " " + std::to_string(z.Im);
        text += "\n";
      }
      ASSERT_EQ(network.LoadFromBytes(text, "fixture.s2p"), TFixtFileFault::None);
      // The network as its text gives it, to compare against.
      Network = Matrix(network.S11[0], network.S12[0], network.S21[0], network.S22[0]);
      Range->TakeDeembNetwork(0, std::move(network), "fixture.s2p");
    }
    Range->SetDeembEnabled(0, on);
  }
  // Both replies of a point measuring `device` behind port 1's network.
  void Measure(int i, const TMatrix2x2& device) {
    const TMatrix2x2 m = Cascade(Network, device);
    StorePort1(i, m(0, 0), m(1, 0));
    StorePort2(i, m(0, 1), m(1, 1));
  }
  void ExpectPoint(int i, const TMatrix2x2& expected, const std::string& what) {
    ExpectNear(Point(i).S11, expected(0, 0), what + ", S11");
    ExpectNear(Point(i).S21, expected(1, 0), what + ", S21");
    ExpectNear(Point(i).S12, expected(0, 1), what + ", S12");
    ExpectNear(Point(i).S22, expected(1, 1), what + ", S22");
  }

  TMatrix2x2 Network = Fixture;
  std::vector<int> Announced;
};

// A one-port calibration switched on and off, and a port extension, over a sweep that no
// longer runs: the points follow at once, and the traces are told of every one.
TEST_F(ProcessAgainTest, AChangeOfTheCorrectionProcessesTheStoredPointsAtOnce) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  const TComplex raw[3] = {{0.5, 0.1}, {-0.2, 0.4}, {0.3, -0.6}};
  for (int i = 0; i < 3; ++i) StorePort1(i, raw[i], {0.1 * i, 0.2});
  const TPathTerms terms({0.9, 0.1}, {0.05, -0.02}, {0.1, 0.03});
  Announced.clear();
  Range->SetCorrRange(0, Path(TCalType::FullOnePort, terms));
  ASSERT_TRUE(Range->IsPathCorrected(MeasParam::S11));
  EXPECT_EQ(Announced, (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) {
    const TComplex m = raw[i] - terms.Term2;
    ExpectNear(Point(i).S11, m / (terms.Term1 + terms.Term3 * m), "corrected, point " + std::to_string(i));
  }
  Range->SetCorrectionEnabled(false);
  for (int i = 0; i < 3; ++i) ExpectNear(Point(i).S11, raw[i], "uncorrected, point " + std::to_string(i));

  // 1 ns on port 1 turns the reflection by twice the line's phase.
  Range->SetPortExtension(0, 1e-9);
  Range->SetPortExtensionsEnabled(true);
  const double f = Point(1).Frequency;
  ExpectNear(Point(1).S11, raw[1] * TComplex::Polar(1.0, 2 * 2 * 3.141592653589793 * f * 1e-9), "extended");
}

// De-embedding switched on makes every point need both source ports: a point measured by
// both is de-embedded at once; one whose port 2 was never measured reads as not measured,
// not as the bare port-1 reading or the old processing of it.
TEST_F(ProcessAgainTest, AStepThatNeedsBothPortsTakesOnlyPointsMeasuredByBoth) {
  Range->SetMeasureMask(Measure::SParameters);
  Measure(0, DeviceA);
  Measure(1, DeviceB);
  const TMatrix2x2 m = Cascade(Network, DeviceA);
  StorePort1(2, m(0, 0), m(1, 0));
  ASSERT_EQ(Range->FullTwoPort, 0);
  DeembedPort1(true);
  ASSERT_EQ(Range->FullTwoPort, 1);
  ExpectPoint(0, DeviceA, "point 0");
  ExpectPoint(1, DeviceB, "point 1");
  ExpectPoint(2, Matrix({}, {}, {}, {}), "point 2");
  // Off again: each port's column is its own reply's, point 2's port-1 column included.
  DeembedPort1(false);
  ExpectPoint(0, m, "point 0 measured");
  ExpectNear(Point(2).S11, m(0, 0), "point 2, S11");
  ExpectNear(Point(2).S21, m(1, 0), "point 2, S21");
}

// A point whose next port-1 reply waits for its port-2 reply is processed again from the
// port-1 readings its values were made of: one measurement, never the port-1 readings of
// one sweep with the port-2 readings of the one before.
TEST_F(ProcessAgainTest, AWaitingPointIsProcessedAgainFromItsOwnMeasurement) {
  Range->SetMeasureMask(Measure::SParameters);
  DeembedPort1(true);
  Measure(0, DeviceA);
  const TMatrix2x2 next = Cascade(Network, DeviceB);
  StorePort1(0, next(0, 0), next(1, 0));
  // Switched on without terms: the processing is told it changed, the values stay.
  Range->SetCorrectionEnabled(true);
  ExpectPoint(0, DeviceA, "waiting");
  Range->SetCorrectionEnabled(false);
  ExpectPoint(0, DeviceA, "waiting, again");
  StorePort2(0, next(0, 1), next(1, 1));
  ExpectPoint(0, DeviceB, "measured");
  Range->SetCorrectionEnabled(true);
  ExpectPoint(0, DeviceB, "measured, processed again");
}

// Values a state brought have no readings behind them: a change of the processing leaves
// them, all alike, as they came.
TEST_F(ProcessAgainTest, RecalledValuesStayAsTheyCame) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  for (int i = 0; i < 3; ++i) StorePort1(i, {0.1 * i, 0.5}, {0.2, 0.1 * i});
  TFastIni ini("");
  Range->SaveToIni(&ini, "Channel0", 2);
  for (int i = 0; i < 3; ++i) StorePort1(i, {0.9, 0.0}, {0.0, 0.9});
  Range->LoadFromIni(&ini, "Channel0", 2);
  Range->SetCorrRange(0, Path(TCalType::FullOnePort, TPathTerms({0.5, 0}, {0.1, 0}, {0.2, 0})));
  ASSERT_TRUE(Range->IsPathCorrected(MeasParam::S11));
  for (int i = 0; i < 3; ++i) ExpectNear(Point(i).S11, {0.1 * i, 0.5}, "recalled, point " + std::to_string(i));
}

// The receiver correction applies to the absolute values the points hold at once.
TEST_F(ProcessAgainTest, AReceiverCorrectionAppliesToTheStoredReadings) {
  Range->SetMeasureMask(Measure::A1);
  Range->StoreMeasuredPoint(0, 1, {6, 0}, {3, 0}, {1, 0});
  EXPECT_DOUBLE_EQ(Point(1).AValue[0], 6.0);
  TOwned<TRcvCorrRange> a = MakeOwned<TRcvCorrRange>(Range->SweepView());
  for (int i = 0; i < 3; ++i) a->Point(i).Value = 4.0;
  Range->SetRcvCorrRange(0, std::move(a));
  EXPECT_DOUBLE_EQ(Point(1).AValue[0], 1.5);
  Range->SetRcvCorrEnabled(0, false);
  EXPECT_DOUBLE_EQ(Point(1).AValue[0], 6.0);
}

}  // namespace
}  // namespace process_again
