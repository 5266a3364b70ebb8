// The simulated instrument of the service bench: what its receivers read for a decoded
// request, its noise, transients, spurs and temperature drift, determinism, bad input; and
// over the loopback the reference receiver following the source's step and DAC law.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ServiceBench/InstrumentModel.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// The device of model row `row` alone in the context.
void InstallModelRow(int row) {
  // The context is shared by the whole process, so a device left by an earlier test is dropped
  // before the new one goes in.
  TAppContext::Instance().Reset();
  auto device = std::make_unique<TDevice>();
  // The index has to be set before CopyModelRow, which takes no argument and works from the device
  // itself.
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  TAppContext::Instance().Install(std::move(device));
}

// Builds a point request in its encoded form, as the model receives it. The attenuator word is
// coded for the hardware type current at the call, so the device row must be installed first.
TCmdRequest PointAt(int index, int port, int step = 0, int code = 0) {
  TPointRequest point;
  point.Code = EncodePointCode({index, port, false});
  point.AttenuatorWord = TPowerModule::MakeAttenuatorWord(TPowerModule::GetHardwareType(), step);
  point.LevelDacWord = MakeLevelDacWord(code);
  return point.Encode();
}

// One delay tick is 5 us: the 40 ticks used below make 200 us of settling.
TCmdRequest SetupAt(double ifbw, int delayTicks = 0) {
  TPointSetupRequest setup;
  setup.IFCode = MakeIFCode(ifbw);
  setup.DelayTicks = static_cast<std::uint16_t>(delayTicks);
  return setup.Encode();
}

// Takes an amplitude, not a power, hence the factor 20: 0.1 gives -20 dB.
double Db(double amplitude) { return 20 * std::log10(amplitude); }

class InstrumentModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModelRow(6);
    // The closure ignores the request and returns the member, so a test can place point 0 at
    // whatever frequency it likes. At() must therefore store the frequency before it calls
    // Respond.
    Model.FrequencyOf = [this](const TCmdRequest&) { return Frequency; };
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  TFakeReadings At(double frequency, int port, int step = 0, int code = 0) {
    Frequency = frequency;
    return Model.Respond(PointAt(0, port, step, code));
  }

  double Frequency = 1e9;
  TInstrumentModel Model;
};

// The expected values follow the usual error model. A short with source match 0.2 reads -1 / (1 +
// 0.2); a thru with source match 0.1 and load match 0.2 has the denominator 1 - 0.1 * 0.2 = 0.98.
// A 1 ns line at 250 MHz turns the phase by a quarter period, which is -j.
TEST_F(InstrumentModelTest, ReceiversSeeTheTestObjectThroughTheRawErrors) {
  const TComplex j{0, 1};
  struct TCase {
    const char* Name;
    TTestObject Object;
    TRawPortErrors Errors;
    int Port;
    double Frequency;
    TComplex Test, Other;  // the driven port's receiver and the other's, over the wave
  } cases[] = {
      {"thru, ideal", {}, {}, 0, 1e9, {0, 0}, {1, 0}},
      {"short with source match", {TTestObject::Short}, {{0, 0}, {0.2, 0}}, 0, 1e9, {-1 / 1.2, 0}, {0, 0}},
      {"load: directivity and isolation", {TTestObject::Load}, {{0.1, 0}, {}, {1, 0}, {1, 0}, {}, {0, 0.01}},
       1, 1e9, {0.1, 0}, {0, 0.01}},
      {"open through tracking", {TTestObject::Open}, {{}, {}, {0.9, 0.1}}, 1, 1e9, {0.9, 0.1}, {0, 0}},
      {"20 dB attenuator", {TTestObject::Attenuator, 20}, {}, 1, 1e9, {0, 0}, {0.1, 0}},
      {"air line of 1 ns", {TTestObject::AirLine, 0, 1e-9}, {}, 0, 250e6, {0, 0}, -j},
      {"thru with both matches", {}, {{}, {0.1, 0}, {1, 0}, {0.8, 0}, {0.2, 0}}, 0, 1e9, {0.2 / 0.98, 0},
       {0.8 / 0.98, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Model.SetTestObject(c.Object));
    ASSERT_TRUE(Model.SetErrors(c.Errors));
    const TFakeReadings r = At(c.Frequency, c.Port);
    // Dividing by the reference amplitude takes the source level out, leaving pure ratios. With
    // port 0 driven A is the reflection receiver and B the transmission one; port 1 swaps them.
    const double wave = r.R.Abs();
    const TComplex test = (c.Port == 0 ? r.A : r.B) / wave;
    const TComplex other = (c.Port == 0 ? r.B : r.A) / wave;
    EXPECT_NEAR(test.Re, c.Test.Re, 1e-12);
    EXPECT_NEAR(test.Im, c.Test.Im, 1e-12);
    EXPECT_NEAR(other.Re, c.Other.Re, 1e-12);
    EXPECT_NEAR(other.Im, c.Other.Im, 1e-12);
  }
  // A table between its rows is linear, outside them the nearest row.
  TTestObject table{TTestObject::Table};
  table.Frequencies = {1e9, 2e9};
  table.Values = {TTwoPort{TComplex{0.1, 0}, {0.5, 0}, {0.5, 0}, {0, 0}},
                  TTwoPort{TComplex{0.3, 0}, {0.7, 0}, {0.7, 0}, {0, 0}}};
  ASSERT_TRUE(Model.SetTestObject(table));
  ASSERT_TRUE(Model.SetErrors({}));
  // Halfway between the rows the reflection is (0.1 + 0.3) / 2 = 0.2. 5 GHz lies beyond the last
  // row, so its transmission of 0.7 holds.
  EXPECT_NEAR((At(1.5e9, 0).A / At(1.5e9, 0).R.Abs()).Re, 0.2, 1e-12);
  EXPECT_NEAR((At(5e9, 0).B / At(5e9, 0).R.Abs()).Re, 0.7, 1e-12);
}

TEST_F(InstrumentModelTest, ReferenceFollowsTheLevelThroughCouplingAndCompression) {
  ASSERT_TRUE(Model.Source.SetMaxLevel(10));
  ASSERT_TRUE(Model.SetCoupling(-6));
  EXPECT_NEAR(Db(At(1e9, 0).R.Abs()), 4, 1e-9);
  // The knee is compared with the source level of 10 dB, before the coupling: the coupled 4 dB
  // would lie under the knee of 5 and show no compression.
  ASSERT_TRUE(Model.SetCompression(5, 0.2));
  EXPECT_NEAR(Db(At(1e9, 0).R.Abs()), 4 - 0.2 * 5, 1e-9);  // 5 dB above the knee
  ASSERT_TRUE(Model.Source.SetDbPerStep(1));
  // Eight steps of 1 dB bring the level to 2 dB, and the coupling of -6 makes that -4.
  EXPECT_NEAR(Db(At(1e9, 0, 8).R.Abs()), -4, 1e-9);  // below the knee: none
  EXPECT_EQ(Model.LastStep(), 8);
  // The driven port carries the level, the other its leakage.
  ASSERT_TRUE(Model.SetLeakage(-90));
  // Only the side effect matters here: LevelAt reports the levels of the latest request. Port 1
  // carries 10 - 8 = 2 dB, and port 0 gets 2 - 90 = -88.
  At(1e9, 1, 8);
  EXPECT_NEAR(Model.LevelAt(1), 2, 1e-9);
  EXPECT_NEAR(Model.LevelAt(0), -88, 1e-9);
}

// The spread of the reference receiver over many points, in dB of amplitude.
double NoiseDb(const std::function<TFakeReadings()>& read) {
  // For Gaussian noise 4000 samples keep the scatter of the estimate near 0.1 dB, well inside the
  // 0.3 dB the tests allow.
  const int n = 4000;
  std::vector<TComplex> samples;
  TComplex mean{0, 0};
  for (int i = 0; i < n; ++i) {
    samples.push_back(read().R);
    mean += samples.back() / n;
  }
  double sum = 0;
  for (const TComplex& z : samples) {
    // Removing the mean drops the steady signal, so only the noise counts. That takes a second
    // pass, since the mean is complete only after the first loop.
    const TComplex d = z - mean;
    sum += d.Re * d.Re + d.Im * d.Im;
  }
  return 10 * std::log10(sum / n);
}

TEST_F(InstrumentModelTest, NoiseScalesWithTheBandwidthTheTraceAndShortSettling) {
  // A level far below the floor leaves the noise alone.
  ASSERT_TRUE(Model.Source.SetMaxLevel(-150));
  ASSERT_TRUE(Model.Source.SetMinLevel(-150));
  ASSERT_TRUE(Model.SetNoise(-80, -300, 100e-6, 10));
  const auto read = [this] { return Model.Respond(PointAt(0, 0)); };
  Model.Observe(SetupAt(1000, 40));  // 200 us settling
  EXPECT_NEAR(NoiseDb(read), -80, 0.3);
  // A hundred times the bandwidth passes a hundred times the noise power, 20 dB more: -80 becomes
  // -60.
  Model.Observe(SetupAt(100e3, 40));
  EXPECT_NEAR(NoiseDb(read), -60, 0.3);
  // The bandwidth goes back to 1 kHz, so the 20 dB rise comes from the settling alone, now half of
  // the 100 us knee.
  Model.Observe(SetupAt(1000, 10));  // 50 us: below the knee
  EXPECT_NEAR(NoiseDb(read), -60, 0.3);
  // The trace noise rides on a strong signal.
  ASSERT_TRUE(Model.Source.SetMaxLevel(0));
  // With the floor at -200 only the trace noise remains. It is relative to the signal, whose
  // amplitude is 1 at 0 dB, so -40 is also its absolute spread.
  ASSERT_TRUE(Model.SetNoise(-200, -40));
  Model.Observe(SetupAt(1000, 40));
  EXPECT_NEAR(NoiseDb(read), -40, 0.3);
}

TEST_F(InstrumentModelTest, TransientsDecayAfterEachChangeAndSpursSitAtTheirFrequency) {
  ASSERT_TRUE(Model.Source.SetMaxLevel(0));
  // The excess starts at 0.1 and decays over 2 points: 1.1, then 1 + 0.1 * exp(-1/2), then 1 + 0.1
  // * exp(-2/2). A frequency move restarts it when it exceeds 1 MHz; the third reading moves by
  // 0.5 MHz.
  ASSERT_TRUE(Model.SetTransient(0.1, 2, 1e6));
  const auto wave = [this](double f, int port, int step) { return At(f, port, step).R.Abs(); };
  EXPECT_NEAR(wave(1e9, 0, 0), 1.1, 1e-12);
  EXPECT_NEAR(wave(1e9, 0, 0), 1 + 0.1 * std::exp(-0.5), 1e-12);
  EXPECT_NEAR(wave(1e9 + 5e5, 0, 0), 1 + 0.1 * std::exp(-1.0), 1e-12);  // a small move: no restart
  struct {
    const char* Name;
    double Frequency;
    int Port, Step, Code;
  } restarts[] = {{"port switch", 1e9, 1, 0, 0},
                  {"frequency jump", 3e9, 0, 0, 0},
                  {"step change", 1e9, 0, 1, 0},
                  {"DAC change", 1e9, 0, 0, 5}};
  for (const auto& r : restarts) {
    // Coming back from the previous case is itself a change that restarts the transient. After 30
    // readings the excess is down to 0.1 * exp(-15), about 3e-8.
    for (int i = 0; i < 30; ++i) At(1e9, 0);
    const double settled = At(1e9, 0).R.Abs();
    EXPECT_NEAR(settled, 1, 1e-3) << r.Name;
    // A step or DAC change also moves the level itself, so the fresh 1.1 is scaled by the new
    // level in the expected value.
    const double level = Model.Source.Level(r.Frequency, r.Step, r.Code);
    EXPECT_NEAR(At(r.Frequency, r.Port, r.Step, r.Code).R.Abs(), 1.1 * std::pow(10, level / 20), 1e-12) << r.Name;
  }

  // An amplitude of 0 switches the transient off; the decay stays at 1 because the model refuses 0
  // there.
  ASSERT_TRUE(Model.SetTransient(0, 1, 1e6));
  ASSERT_TRUE(Model.SetSpurs({{1.5e9, -40}}));
  // The 1 kHz bandwidth decides what the receiver picks up: 500 Hz from the spur it reads -40 dB,
  // an amplitude of 0.01, and 2 kHz away nothing.
  Model.Observe(SetupAt(1000));
  EXPECT_NEAR(At(1.5e9 + 500, 0).A.Re, 0.01, 1e-12);  // thru: no reflection but the spur
  EXPECT_EQ(At(1.5e9 + 2000, 0).A.Re, 0);
}

TEST_F(InstrumentModelTest, TemperatureCurveDrivesTheDrift) {
  FakeClock clock;
  Model.SetTemperatureCurve(clock, [](double s) { return 25 + s / 60; }, 0.1, 25);
  EXPECT_DOUBLE_EQ(Model.Temperature(), 25);
  // The curve takes seconds: 600 s later it gives 25 + 600 / 60 = 35 degrees.
  clock.AdvanceMs(600'000);
  EXPECT_DOUBLE_EQ(Model.Temperature(), 35);
  const TFakeReadings r = At(1e9, 0);
  EXPECT_NEAR(Db(r.B.Abs() / r.R.Abs()), 1.0, 1e-9);  // 10 degrees at 0.1 dB each
}

TEST_F(InstrumentModelTest, OneSeedGivesTheSameReplyStreamAnotherSeedDiffers) {
  // Each call builds its own model, so no noise or transient state carries over and the seed is
  // the only difference between streams.
  const auto stream = [](std::uint64_t seed) {
    TInstrumentModel model(seed);
    model.FrequencyOf = [](const TCmdRequest& request) { return 1e9 + 1e6 * DecodePointCode(request.Code()).Index; };
    EXPECT_TRUE(model.SetNoise(-60, -50, 1e-3, 3));
    EXPECT_TRUE(model.SetTransient(0.05, 3, 1e6));
    EXPECT_TRUE(model.SetSpurs({{1.05e9, -50}}));
    std::vector<TCmdReply> replies;
    model.Observe(SetupAt(1000));
    for (int i = 0; i < 200; ++i) {
      // The requests vary everything at once: the port changes at point 100, the step cycles
      // through 0 to 6 and the DAC code changes at each point. The spur at 1.05 GHz falls on point
      // 50.
      const TCmdRequest request = PointAt(i, i / 100, i % 7, 1000 + i);
      const TFakeReadings r = model.Respond(request);
      replies.push_back(EncodePointReply(request.Code(), r.A, r.B, r.R));
    }
    return replies;
  };
  EXPECT_EQ(stream(7), stream(7));
  EXPECT_NE(stream(7), stream(8));
}

TEST_F(InstrumentModelTest, AnyRequestGivesAFiniteReadingAndBadParametersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(Model.SetCoupling(nan));
  EXPECT_FALSE(Model.SetCompression(inf, 0));
  TRawPortErrors errors;
  errors.LoadMatch = TComplex(nan, 0);
  EXPECT_FALSE(Model.SetErrors(errors));
  EXPECT_FALSE(Model.SetTestObject({TTestObject::AirLine, 0, inf}));
  TTestObject unsorted{TTestObject::Table};
  unsorted.Frequencies = {2e9, 1e9};
  // Two values for two frequencies, so the descending order is the only thing left to refuse.
  unsorted.Values.resize(2);
  EXPECT_FALSE(Model.SetTestObject(unsorted));
  EXPECT_FALSE(Model.SetNoise(-80, nan));
  EXPECT_FALSE(Model.SetTransient(0.1, 0, 1e6));
  EXPECT_FALSE(Model.SetSpurs({{nan, -40}}));
  EXPECT_FALSE(Model.SetLeakage(-inf));

  ASSERT_TRUE(Model.SetNoise(-80, -60));
  // The closure stands in for a lookup that returns nonsense; the readings must stay finite even
  // for NaN and infinity.
  const double frequencies[] = {-1, nan, inf, 1e300};
  for (double f : frequencies) {
    Model.FrequencyOf = [f](const TCmdRequest&) { return f; };
    for (std::uint16_t word : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x7FFF}}) {
      TCmdRequest request;
      request.Bytes.fill(static_cast<std::uint8_t>(word));
      request.Bytes[0] = 0x12;
      request.Bytes[1] = 0x7F;
      Model.Observe(SetupAt(0));
      const TFakeReadings r = Model.Respond(request);
      for (const TComplex& z : {r.A, r.B, r.R}) {
        EXPECT_TRUE(std::isfinite(z.Re) && std::isfinite(z.Im)) << f << " " << word;
      }
      EXPECT_GE(Model.LastStep(), 0);
      EXPECT_LT(Model.LastStep(), TSourceModel::StepLimit);
    }
  }
  // Every word decodes to the step the source model's own decoding gives.
  const int type = TPowerModule::GetHardwareType();
  // The odd stride of 97 samples the whole 16-bit range in 676 requests while the low bits keep
  // changing.
  for (int word = 0; word <= 0xFFFF; word += 97) {
    TPointRequest point;
    point.AttenuatorWord = static_cast<std::uint16_t>(word);
    Model.Respond(point.Encode());
    ASSERT_EQ(Model.LastStep(), TSourceModel::DecodeStep(type, point.AttenuatorWord, 76)) << word;
  }
}

// Over the loopback, with the service overrides: the reference receiver R1 in dB falls by
// the model's step loss for every step of the row and rises by its DAC gain.
TEST(ServiceBenchLevels, ReferenceFollowsStepLossAndDacGainOverTheLoopback) {
  struct TRowCase {
    int Row;
    double Stop;
  };
  for (const TRowCase& c : {TRowCase{3, 3e9}, TRowCase{6, 8e9}}) {
    SCOPED_TRACE(c.Row);
    // The bench comes first: it sets up the model row on which the hardware type, and with it the
    // DAC offset, depends.
    TServiceBench bench(c.Row);
    TInstrumentModel model(3);
    model.SetLookup(bench.Scanner->EmulationLookup());
    const int offset = TPowerModule::DacOffsetForType(TPowerModule::GetHardwareType());
    ASSERT_TRUE(model.Source.SetMaxLevel(8, -0.4));
    ASSERT_TRUE(model.Source.SetDbPerStep(0.5));
    std::vector<double> errors;
    // The errors run -0.02, 0, 0.02, -0.01, 0.01 and repeat, so neighbouring steps always differ
    // and a step loss taken from the wrong row of the table would show.
    for (int s = 0; s < TSourceModel::StepLimit; ++s) errors.push_back(0.01 * ((s * 7) % 5 - 2));
    ASSERT_TRUE(model.Source.SetStepErrors(errors));
    ASSERT_TRUE(model.Source.SetDacLaw(2e-7, 1e-3, offset));
    model.Attach(*bench.Fake);
    bench.Sweep(3, 1e9, c.Stop, 1000, 1, true);
    bench.Connect();
    Service->SetAttControl(true);
    // At the offset code the DAC gain is zero, so the step loop below sees the attenuator alone.
    Service->SetDACCode(offset);
    const int steps = Service->StepCount;
    ASSERT_EQ(steps, c.Row == 6 ? 77 : 63);

    TScanRange& range = *bench.View->Channel->Range;
    const auto r1Db = [&](int i) { return Db(range.GetAbsoluteValue(MeasParam::R1, 0, i)); };
    std::vector<double> top(3);
    // Step 0 is the reference for each point. Comparing a point only with itself cancels the
    // maximum level and its change over frequency.
    Service->SetStepAtt(0);
    ASSERT_TRUE(bench.Host.WaitForMeasurement());
    for (int i = 0; i < 3; ++i) top[static_cast<std::size_t>(i)] = r1Db(i);
    for (int step = 0; step < steps; ++step) {
      Service->SetStepAtt(step);
      // A full sweep has to finish after each change, otherwise some of the three points would
      // still hold the former setting.
      ASSERT_TRUE(bench.Host.WaitForMeasurement());
      EXPECT_EQ(model.LastStep(), step);
      for (int i = 0; i < 3; ++i) {
        // Single-precision replies: a few parts in 10^7 of each reading.
        EXPECT_NEAR(top[static_cast<std::size_t>(i)] - r1Db(i), model.Source.StepLoss(step) - model.Source.StepLoss(0),
                    1e-5)
            << "step " << step << " point " << i;
      }
    }
    // The step stays at 10 from here, so its loss cancels in the differences and only the DAC gain
    // is left. The code is still the offset, which makes this sweep the zero of the gain.
    Service->SetStepAtt(10);
    ASSERT_TRUE(bench.Host.WaitForMeasurement());
    std::vector<double> base(3);
    for (int i = 0; i < 3; ++i) base[static_cast<std::size_t>(i)] = r1Db(i);
    // The first code repeats the base and must give no change; the last lies below the offset, to
    // cover the other side of the law.
    for (int code : {offset, offset + 100, offset + 300, offset + 700, offset - 200}) {
      Service->SetDACCode(code);
      ASSERT_TRUE(bench.Host.WaitForMeasurement());
      EXPECT_EQ(model.LastCode(), code);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r1Db(i) - base[static_cast<std::size_t>(i)], model.Source.DacGain(code), 1e-5) << code;
      }
    }
    // The model is declared after the bench and so is destroyed before it. Clearing the callbacks
    // keeps the fake device from calling into a model that is gone.
    bench.Fake->SetRequestHook(nullptr);
    bench.Fake->SetResponder(nullptr);
    bench.Fake->SetTemperatureSource(nullptr);
  }
}

}  // namespace
