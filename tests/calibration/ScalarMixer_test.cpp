// The scalar mixer calibration on a channel in frequency-offset mode: its power steps with
// the fake main window over the fake meter library, and applying it, whole or not at all.
// The factors' numbers are checked against numpy by scalar_mixer_oracle.py.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalKitsDM.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "platform/base/SettingsStore.h"
#include "tests/calibration/CalibratorSweepBench.h"
#include "tests/support/FakePowerMeter.h"

namespace {

constexpr const char* FetchEntry = "rsnrpz_meass_fetchMeasurement";
constexpr double Offset = 0.25e9;  // Hz, port 2 above port 1

// One frequency index's error box at a point: ER ED ES of a port's reflection, ET EL of the
// transmission a port sends.
struct TBox {
  // The array index is the port, and the frequency index is chosen by the caller of BoxAt. EL[p]
  // goes with the transmission port p sends, so it is the match of the opposite port as a load:
  // EL[0] is seen at port 2.
  TComplex ER[2], ED[2], ES[2], ET[2], EL[2];
};

// Gives each frequency index, port and point its own values, so terms taken from the wrong port,
// index or point do not compare equal. For f = 1, i = 2 the ER of port 1 has magnitude 0.9 * 1.1 =
// 0.99 and phase 0.2 + 0.6 - 1 = -0.2.
TBox BoxAt(int f, int i) {
  auto z = [f, i](double mag, double phase) { return TComplex::Polar(mag * (1 + 0.1 * f), phase + 0.3 * i - f); };
  TBox b;
  for (int p = 0; p < 2; ++p) {
    b.ER[p] = z(0.9 - 0.1 * p, 0.2 + p);
    b.ED[p] = z(0.05, 1.0 - p);
    b.ES[p] = z(0.1, -0.5 + p);
    b.ET[p] = z(0.8, -1.0 + 0.5 * p);
    b.EL[p] = z(0.07, 2.0 - p);
  }
  return b;
}

// Compares bytes rather than values because a NaN is not equal to itself under ==, and one refused
// case puts a NaN into a vector that must come back untouched. The empty test comes first so that
// memcmp is not handed the data pointer of an empty vector.
bool SameBits(const TDoubles& a, const TDoubles& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The raw reading of a reflection g at port p. With g = 0 it is just ED; with real terms ED =
// 0.05, ER = 0.9, ES = 0.1 and g = 1 it is 0.05 + 0.9 / 0.9 = 1.05.
TComplex Reflect(const TBox& b, int p, const TComplex& g) {
  return b.ED[p] + b.ER[p] * g / (TComplex(1.0) - b.ES[p] * g);
}

class ScalarMixerTest : public CalibratorBench {
 public:
  // The base runs first because Dir and Channel are used below. The settings store has to be
  // installed before the library paths are written to it, and both paths are in place before the
  // power meter is created.
  void SetUp() override {
    CalibratorBench::SetUp();
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TSettingsStore>(Dir.Path("settings.ini")));
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
    context.Install(std::make_unique<TPowerMeter>());
    Meter.Reset();
    Meter.SetReading(1e-3);
    context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>())->DataModuleCreate();
    Kit = GetCalKitStore()->GetActiveKit();
    TScanRange& range = *Channel->Range;
    // The offset separates the two frequency indexes, so a standard evaluated at the other port's
    // frequency gives different numbers. Tests that want an ordinary sweep switch the mode off
    // themselves.
    range.SetFOMOffset(1, Offset);
    range.SetFOMState(true);
  }

  TCalData& Data() const { return CalDataOf(*Channel->CalData); }

  // Every standard at both indexes, seen through each index's box at that index's port
  // frequencies; the thru is the kit's, with the load match of the receiving port.
  void MeasureStandards() {
    // Fills the standards of both ports at both indexes with synthetic raw readings that an exact
    // solution turns back into BoxAt's terms. Call it after the sweep and offset are set, since
    // the standards are evaluated at the range's current frequencies.
    TCalData& d = Data();
    const TScanRange& range = *Channel->Range;
    for (int f = 0; f < 2; ++f) {
      for (int p = 0; p < 2; ++p)
        for (TComplexes* v : {&d.SMCShortData[p][f], &d.SMCOpenData[p][f], &d.SMCLoadData[p][f],
                              &d.SMCThruTransData[p][f], &d.SMCThruMatchData[p][f]})
          v->assign(Points, TComplex());
      for (int i = 0; i < Points; ++i) {
        const TBox b = BoxAt(f, i);
        const double hz = range.GetPortPointFrequency(f, i);
        // One r serves both ends and one t both directions, so the thru is symmetric and its
        // determinant is r * r - t * t.
        const TComplex r = Kit->GetThruReflection(hz), t = Kit->GetThruSParams(hz);
        const TComplex one(1.0);
        for (int p = 0; p < 2; ++p) {
          d.SMCShortData[p][f][i] = Reflect(b, p, Kit->GetShortGamma(p, hz));
          d.SMCOpenData[p][f][i] = Reflect(b, p, Kit->GetOpenGamma(p, hz));
          d.SMCLoadData[p][f][i] = Reflect(b, p, Kit->GetLoadGamma(p, hz));
          // Port p drives the thru into the other port's load match.
          const TComplex es = b.ES[p], el = b.EL[p];
          // The denominator shared by both thru readings: it accounts for the signal bouncing
          // between source match, thru and load match. For an ideal thru, r = 0 and t = 1, it
          // becomes 1 - es * el, the match reading ED + ER * el / (1 - es * el) and the
          // transmission ET / (1 - es * el).
          const TComplex loop = one - es * r - el * r + es * el * (r * r - t * t);
          d.SMCThruMatchData[p][f][i] = b.ED[p] + b.ER[p] * (r - el * (r * r - t * t)) / loop;
          d.SMCThruTransData[p][f][i] = b.ET[p] * t / loop;
        }
      }
    }
  }

  // The power steps of a port at an index: a meter of small reflection read at 1 mW and up.
  void MeasurePowerStep(int p, int f) {
    TCalData& d = Data();
    // Clearing first makes a repeated call replace the step instead of appending to it, which the
    // looped cases depend on.
    d.SMCPowerData[p][f].clear(), d.SMCReflData[p][f].clear(), d.SMCRefRcvData[p][f].clear();
    for (int i = 0; i < Points; ++i) {
      d.SMCPowerData[p][f].push_back(1e-3 * (1 + 0.1 * i));
      // The reflection is stored raw, as seen through the box of this port and index, so the apply
      // has to remove the error terms to find the meter's own 0.1 magnitude.
      d.SMCReflData[p][f].push_back(Reflect(BoxAt(f, i), p, TComplex::Polar(0.1, 0.4 * i + p)));
      d.SMCRefRcvData[p][f].push_back(1.5 + 0.01 * i);
    }
  }
  void MeasureAll() {
    MeasureStandards();
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) MeasurePowerStep(p, f);
  }

  // Every scalar-mixer vector, complex ones and real ones apart.
  std::vector<TComplexes> ComplexVectors() const {
    // Returns copies in a fixed order of port, index and kind, so a list taken before a call can
    // be compared element by element with one taken after it.
    std::vector<TComplexes> out;
    const TCalData& d = Data();
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f)
        for (const TComplexes* v : {&d.SMCShortData[p][f], &d.SMCOpenData[p][f], &d.SMCLoadData[p][f],
                                    &d.SMCThruTransData[p][f], &d.SMCThruMatchData[p][f], &d.SMCReflData[p][f]})
          out.push_back(*v);
    return out;
  }
  std::vector<TDoubles> RealVectors() const {
    std::vector<TDoubles> out;
    const TCalData& d = Data();
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) out.insert(out.end(), {d.SMCPowerData[p][f], d.SMCRefRcvData[p][f]});
    return out;
  }

  // Holds after success and refusal alike. A test that raises PowerRunActive by hand has to lower
  // it before calling this.
  void ExpectIdle() const {
    EXPECT_EQ(Calibrator.State, 0);
    EXPECT_EQ(Calibrator.Snapshot, nullptr);
    EXPECT_EQ(Calibrator.Channel, nullptr);
    EXPECT_FALSE(Calibrator.PowerRunActive);
    EXPECT_FALSE(Host.ProgressVisible);
  }

  TFakeMeter Meter;
  // Borrowed from the kit store that SetUp installs; the fixture does not delete it.
  const TCalKit* Kit = nullptr;
};

TEST_F(ScalarMixerTest, EachPortGetsItsOwnTermsAndFactorsAtItsOwnFrequencies) {
  MeasureAll();
  const TStrings before = SaveText(*Channel);
  Calibrator.ApplyScalarMixerCal(Channel.get());
  ExpectIdle();

  TScanRange& range = *Channel->Range;
  for (int q = 0; q < 2; ++q) {
    SCOPED_TRACE(q);
    const int o = 1 - q;
    const TFOMCorrRange* r = range.FOMCorrRange[q].get();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Count(), Points);
    EXPECT_TRUE(r->TransmissionValid);
    for (int i = 0; i < Points; ++i) {
      const TFOMCorrPoint& point = r->Point(i);
      // Port q is checked against the box of index q, because index q stands for port q's own
      // frequency. Using index 1 - q would mean terms from the other port's frequency.
      const TBox own = BoxAt(q, i);
      EXPECT_NEAR(point.Stimulus, range.GetPortPointFrequency(q, i), 1e-3);
      EXPECT_LT((point.Term1 - own.ER[q]).Abs(), 1e-9);
      EXPECT_LT((point.Term2 - own.ED[q]).Abs(), 1e-9);
      EXPECT_LT((point.Term3 - own.ES[q]).Abs(), 1e-9);
      // The load match of q, as the other port's transmission sees it at q's frequency.
      EXPECT_LT((point.Term4 - own.EL[o]).Abs(), 1e-9);
      // A factor of exactly 1 is what a port without power data keeps, so being different from 1
      // shows that the factor was really computed.
      EXPECT_TRUE(std::isfinite(point.Factor1) && point.Factor1 > 0 && point.Factor1 != 1);
      EXPECT_TRUE(std::isfinite(point.Factor2) && point.Factor2 > 0 && point.Factor2 != 1);
    }
  }
  // A successful apply uses up the collected data: all the scalar mixer vectors are emptied, for
  // both ports and both indexes.
  for (const TComplexes& v : ComplexVectors()) EXPECT_TRUE(v.empty());
  for (const TDoubles& v : RealVectors()) EXPECT_TRUE(v.empty());
  EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
  // The channel as it was, plus the new correction.
  EXPECT_TRUE(range.CorrectionEnabled);
  // Taking off both correction ranges and the enable flag must bring back the earlier state text,
  // which proves that the apply altered nothing else that is saved.
  range.SetFOMCorrRange(0, {});
  range.SetFOMCorrRange(1, {});
  range.SetCorrectionEnabled(false);
  EXPECT_EQ(SaveText(*Channel), before);
}

TEST_F(ScalarMixerTest, APortLackingAPowerStepKeepsUnitFactors) {
  MeasureStandards();
  MeasurePowerStep(0, 0);
  MeasurePowerStep(0, 1);
  MeasurePowerStep(1, 1);  // port 2 lacks its step at F1
  Calibrator.ApplyScalarMixerCal(Channel.get());
  const TScanRange& range = *Channel->Range;
  ASSERT_TRUE(range.FOMCorrRange[0] && range.FOMCorrRange[1]);
  // Here the flag goes with the port's own steps: port 1 has both and is valid although its
  // Factor2 stays 1, while port 2 lacks one and is not valid although its Factor2 was computed.
  EXPECT_TRUE(range.FOMCorrRange[0]->TransmissionValid);
  EXPECT_FALSE(range.FOMCorrRange[1]->TransmissionValid);
  for (int i = 0; i < Points; ++i) {
    // Port 2's own source factor and port 1's receiver factor come from port 2's steps.
    EXPECT_EQ(range.FOMCorrRange[1]->Point(i).Factor1, 1.0);
    // Exact comparison is meant: a factor that cannot be computed is left at 1, not brought close
    // to it by arithmetic.
    EXPECT_EQ(range.FOMCorrRange[0]->Point(i).Factor2, 1.0);
    EXPECT_NE(range.FOMCorrRange[0]->Point(i).Factor1, 1.0);
    EXPECT_NE(range.FOMCorrRange[1]->Point(i).Factor2, 1.0);
  }
  EXPECT_TRUE(Data().SMCPowerData[0][0].empty());
  EXPECT_TRUE(Data().SMCPowerData[1][1].empty());
}

// Refused applies: "Execution error", the channel's state text as before (the earlier
// correction with it), every collected vector kept, the calibrator idle.
TEST_F(ScalarMixerTest, ARefusedApplyChangesNothing) {
  struct TCase {
    const char* Name;
    std::function<void(ScalarMixerTest&)> Arrange;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Overwrites the values but keeps the length, so the refusal has to come from the numbers and
  // not from a count check.
  auto all = [](TDoubles& v, double x) { v.assign(v.size(), x); };
  // The first four cases break a vector's length. The next four keep the lengths but spoil the
  // arithmetic: zero powers, a NaN, and an open equal to the short, which leaves too few
  // independent equations for three reflection terms. The last one leaves the data whole and only
  // marks the calibrator as busy.
  const TCase cases[] = {
      {"open of port 1 missing at F2", [](ScalarMixerTest& t) { t.Data().SMCOpenData[0][1].clear(); }},
      {"thru of port 2 short at F1", [](ScalarMixerTest& t) { t.Data().SMCThruTransData[1][0].pop_back(); }},
      {"power-step reflection count", [](ScalarMixerTest& t) { t.Data().SMCReflData[1][0].pop_back(); }},
      {"power-step reading count", [](ScalarMixerTest& t) { t.Data().SMCPowerData[0][1].push_back(1e-3); }},
      {"receiver factor's divisor zero", [&](ScalarMixerTest& t) { all(t.Data().SMCPowerData[0][1], 0.0); }},
      {"no power read at the port's own frequency", [&](ScalarMixerTest& t) { all(t.Data().SMCPowerData[1][1], 0.0); }},
      {"reference receiver not a number", [&](ScalarMixerTest& t) { t.Data().SMCRefRcvData[1][0][3] = nan; }},
      {"open measured as the short", [](ScalarMixerTest& t) { t.Data().SMCOpenData[1][1] = t.Data().SMCShortData[1][1]; }},
      {"a power-meter run waiting", [this](ScalarMixerTest&) { Calibrator.PowerRunActive = true; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScanRange& range = *Channel->Range;
    auto previous = MakeOwned<TFOMCorrRange>(range.SweepView());
    // The 7 marks the earlier correction of port 1, while port 2 has none. A refused apply must
    // leave both facts as they are, so a half-finished replacement would show.
    previous->Point(0).Factor1 = 7;
    range.SetFOMCorrRange(0, std::move(previous));
    // Measuring again before each case repairs what the previous case damaged, since a refused
    // apply keeps the vectors as they were.
    MeasureAll();
    c.Arrange(*this);
    const TStrings before = SaveText(*Channel);
    const std::vector<TComplexes> complexes = ComplexVectors();
    const std::vector<TDoubles> reals = RealVectors();

    EXPECT_EQ(ErrorCode([&] { Calibrator.ApplyScalarMixerCal(Channel.get()); }), 200);
    Calibrator.PowerRunActive = false;
    ExpectIdle();
    EXPECT_EQ(SaveText(*Channel), before);
    ASSERT_NE(range.FOMCorrRange[0].get(), nullptr);
    EXPECT_EQ(range.FOMCorrRange[0]->Point(0).Factor1, 7);
    EXPECT_EQ(range.FOMCorrRange[1].get(), nullptr);
    // No case puts a NaN into the complex vectors, so plain equality is enough here; the real ones
    // are compared by bits below.
    EXPECT_EQ(ComplexVectors(), complexes);
    EXPECT_EQ(RealVectors().size(), reals.size());
    for (std::size_t k = 0; k < reals.size(); ++k) EXPECT_TRUE(SameBits(RealVectors()[k], reals[k]));
  }
}

TEST_F(ScalarMixerTest, ApplyEndsARunningMeasurementOfAnotherChannelFirst) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Channel2 = AddChannel(View2, 3e9, 4e9);
  // Taken before the measurement starts, so the later comparison shows that ending it put back
  // whatever it had changed on the second channel.
  const TStrings before2 = SaveText(*Channel2);
  MeasureAll();
  Calibrator.MeasureStandard(Channel2.get(), 0, 0, -1, false, false);
  ASSERT_EQ(Calibrator.Channel, Channel2.get());

  Calibrator.ApplyScalarMixerCal(Channel.get());
  ExpectIdle();
  EXPECT_EQ(SaveText(*Channel2), before2);
  // The qualified name is needed because the fixture's own Data() hides the base function that
  // takes a channel.
  EXPECT_TRUE(CalibratorBench::Data(*Channel2).OpenData[0].empty());
  EXPECT_NE(Channel->Range->FOMCorrRange[0].get(), nullptr);
  EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
}

// ---- Power steps --------------------------------------------------------------------------------

TEST_F(ScalarMixerTest, APowerStepFillsTheIndexesItsSweepCovered) {
  struct TCase {
    const char* Name;
    bool OffsetMode;
    int Port, FreqIndex;
    bool Filled[2];  // F1, F2 of the port
  };
  // In an ordinary sweep both ports run at the same frequencies, so one step serves both indexes
  // whichever was asked for. In offset mode only the requested index is filled: port 1 at F2
  // leaves its F1 vectors alone.
  const TCase cases[] = {
      {"ordinary sweep, port 1", false, 0, 1, {true, true}},
      {"ordinary sweep, port 2", false, 1, 0, {true, true}},
      {"offset mode, port 1 at F2", true, 0, 1, {false, true}},
      {"offset mode, port 2 at F1", true, 1, 0, {true, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Range->SetFOMState(c.OffsetMode);
    Beeper = TCountingBeeper();
    TCalData& d = Data();
    // One element of 9.0 marks each vector as untouched. It differs from a real step in both
    // length and value.
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) d.SMCPowerData[p][f] = {9.0}, d.SMCReflData[p][f] = {TComplex(9.0)}, d.SMCRefRcvData[p][f] = {9.0};
    const TStrings before = SaveText(*Channel);
    // What the channel shows while the meter reads point i: the sweep the step asked for.
    std::vector<double> swept;
    // Runs before each meter reading and plays the instrument: it writes the raw reflection and
    // reference receiver of the port under test into the point, then sets the meter to i + 1
    // milliwatts. The expected values further down are the same formulas.
    Host.BeforeReading = [&](int i) {
      TScanPoint& point = *Channel->Range->ScanPoint(i);
      swept.push_back(point.Frequency);
      EXPECT_EQ(Channel->Trace(0)->Parameter, c.Port ? MeasParam::S22 : MeasParam::S11);
      EXPECT_EQ(Channel->Trace(1)->Parameter, c.Port ? MeasParam::R2 : MeasParam::R1);
      EXPECT_EQ(Channel->ActiveTraceIndex, 2);
      (c.Port ? point.RawS22 : point.RawS11) = TComplex(0.1 * i, -0.2);
      (c.Port ? point.R2Value : point.R1Value) = 1.5 + i;
      Meter.SetReading(1e-3 * (i + 1));
    };
    int events = 0;
    // The channel's own handler is kept and called from the replacement, so its reactions still
    // happen while only the calibrator's notifications are counted.
    const auto channelHandler = d.OnChange;
    d.OnChange = [&](TObject* sender) {
      if (sender == &Calibrator) ++events;
      channelHandler(sender);
    };

    Calibrator.MeasureMixerPower(Channel.get(), c.Port, c.FreqIndex);
    ExpectIdle();
    EXPECT_EQ(Beeper.Completions, 1);
    EXPECT_EQ(Beeper.Warnings, 0);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(SaveText(*Channel), before);
    ASSERT_EQ(swept.size(), static_cast<std::size_t>(Points));
    // In offset mode the step must sweep the frequencies of the requested index even on the other
    // port: port 1 at F2 starts at port 2's first frequency, 0.25 GHz above its own.
    const double start = c.OffsetMode ? Channel->Range->GetPortPointFrequency(c.FreqIndex, 0) : 1e9;
    EXPECT_NEAR(swept.front(), start, 1e-3);
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(f);
      if (!c.Filled[f]) {
        EXPECT_EQ(d.SMCPowerData[c.Port][f], TDoubles{9.0});
        continue;
      }
      ASSERT_EQ(d.SMCPowerData[c.Port][f].size(), static_cast<std::size_t>(Points));
      for (int i = 0; i < Points; ++i) {
        EXPECT_DOUBLE_EQ(d.SMCPowerData[c.Port][f][i], 1e-3 * (i + 1));
        EXPECT_EQ(d.SMCReflData[c.Port][f][i], TComplex(0.1 * i, -0.2));
        EXPECT_EQ(d.SMCRefRcvData[c.Port][f][i], 1.5 + i);
      }
    }
    EXPECT_EQ(d.SMCPowerData[1 - c.Port][0], TDoubles{9.0});
    EXPECT_EQ(d.SMCPowerData[1 - c.Port][1], TDoubles{9.0});
    // Must be restored within the loop body: the replacement refers to this pass's event counter,
    // and the next pass would otherwise save and call a handler whose counter no longer exists.
    d.OnChange = channelHandler;
  }
}

TEST_F(ScalarMixerTest, AFailedOrRefusedPowerStepStoresNothing) {
  struct TCase {
    const char* Name;
    int Port, FreqIndex;
    std::function<void(ScalarMixerTest&)> Arrange;
    int Code;        // command error, 0 for none
    int Runs;        // power-meter runs started
    int Warnings;
  };
  // A meter failure starts a run and ends in one warning without a command error. The failing
  // reading accepts the first fetch and rejects the second, so it stops partway through the sweep.
  // Index -1 returns quietly without a run, while index 2, a port index of 2 and a waiting run are
  // refused with code 200.
  const TCase cases[] = {
      {"failing reading", 0, 0, [](ScalarMixerTest& t) {
         t.Meter.QueueStatus(FetchEntry, 0);
         t.Meter.QueueStatus(FetchEntry, -1);
       }, 0, 1, 1},
      {"no meter", 1, 1, [](ScalarMixerTest& t) { t.Meter.SetStatus("rsnrpz_init", -1); }, 0, 1, 1},
      {"frequency index -1", 0, -1, [](ScalarMixerTest&) {}, 0, 0, 0},
      {"frequency index 2", 0, 2, [](ScalarMixerTest&) {}, 200, 0, 0},
      {"port 3", 2, 0, [](ScalarMixerTest&) {}, 200, 0, 0},
      {"a power-meter run waiting", 0, 0, [this](ScalarMixerTest&) { Calibrator.PowerRunActive = true; }, 200, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Meter.Reset();
    Meter.SetReading(1e-3);
    Host.Runs = 0;
    Beeper = TCountingBeeper();
    // The two failing meter cases aim at exactly these steps, port 1 at F1 and port 2 at F2, so a
    // partial overwrite of existing data would be noticed.
    MeasurePowerStep(0, 0);
    MeasurePowerStep(1, 1);
    c.Arrange(*this);
    const TStrings before = SaveText(*Channel);
    const std::vector<TComplexes> complexes = ComplexVectors();
    const std::vector<TDoubles> reals = RealVectors();

    EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureMixerPower(Channel.get(), c.Port, c.FreqIndex); }), c.Code);
    EXPECT_EQ(Host.Runs, c.Runs);
    EXPECT_EQ(Beeper.Warnings, c.Warnings);
    EXPECT_EQ(Beeper.Completions, 0);
    Calibrator.PowerRunActive = false;
    ExpectIdle();
    EXPECT_EQ(SaveText(*Channel), before);
    EXPECT_EQ(ComplexVectors(), complexes);
    for (std::size_t k = 0; k < reals.size(); ++k) EXPECT_TRUE(SameBits(RealVectors()[k], reals[k]));
  }
}

}  // namespace
