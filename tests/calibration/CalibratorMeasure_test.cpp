// Measuring standards with the calibrator: where each sweep goes, what the channel looks
// like while it runs and afterwards, and every way a measurement can end.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calibration/CalibratorGuard.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/CorrRange.h"
#include "tests/calibration/CalibratorSweepBench.h"

namespace {

using namespace MeasParam;

// What a vector is expected to hold at every point.
enum class TQuantity { S11, S21, S12, S22, HalfS11, HalfS22 };

// The instrument's ratio of the tagged readings; halved where the user correction of the
// bench acts on it.
TComplex Expected(TQuantity quantity, int point) {
  // Readings for source port 0 give S11 from A and S21 from B; those for source port 1 give S12
  // from A and S22 from B. Each is divided by the R of the same reading.
  const TFakeReadings p1 = TaggedReadings(point, 0);
  const TFakeReadings p2 = TaggedReadings(point, 1);
  switch (quantity) {
    case TQuantity::S11: return p1.A / p1.R;
    case TQuantity::S21: return p1.B / p1.R;
    case TQuantity::S12: return p2.A / p2.R;
    case TQuantity::S22: return p2.B / p2.R;
    case TQuantity::HalfS11: return p1.A / p1.R / TComplex(2.0);
    // Stands for HalfS22, the one quantity without a case of its own; a quantity added to the enum
    // would also land here until it gets a case.
    default: return p2.B / p2.R / TComplex(2.0);
  }
}

// Every measurement vector of the calibration data, by name.
std::map<std::string, TComplexes*> Vectors(TCalData& d) {
  // The map holds pointers into the given data, not copies, so a caller can both clear and read
  // the vectors through it, and it must not outlive the data. Each port adds 19 names: 6 ordinary,
  // 3 for the vector mixer and 5 for each of the two scalar-mixer indices, 38 in all.
  std::map<std::string, TComplexes*> out;
  for (int p = 0; p < 2; ++p) {
    const std::string i = "[" + std::to_string(p) + "]";
    out["Open" + i] = &d.GetOpenData(p);
    out["Short" + i] = &d.GetShortData(p);
    out["Load" + i] = &d.GetLoadData(p);
    out["ThruMatch" + i] = &d.GetThruMatchData(p);
    out["ThruTrans" + i] = &d.GetThruTransData(p);
    out["Isolation" + i] = &d.GetIsolationData(p);
    out["VMCOpen" + i] = &d.VMCOpen[p];
    out["VMCShort" + i] = &d.VMCShort[p];
    out["VMCLoad" + i] = &d.VMCLoad[p];
    // The port comes first in a scalar-mixer name and the frequency index second: "SMCOpen[1][0]"
    // is port 2 at F1.
    for (int f = 0; f < 2; ++f) {
      const std::string pf = i + "[" + std::to_string(f) + "]";
      out["SMCOpen" + pf] = &d.GetSMCOpenData(p, f);
      out["SMCShort" + pf] = &d.GetSMCShortData(p, f);
      out["SMCLoad" + pf] = &d.GetSMCLoadData(p, f);
      out["SMCThruMatch" + pf] = &d.GetSMCThruMatchData(p, f);
      out["SMCThruTrans" + pf] = &d.GetSMCThruTransData(p, f);
    }
  }
  return out;
}

// Adds to the bench a count of the calibrator's change events, a user correction with an easily
// recognized effect, and the common check that a measurement has ended and left its channel as it
// found it.
class CalibratorMeasureTest : public CalibratorBench {
 protected:
  void SetUp() override {
    CalibratorBench::SetUp();
    // The calibrator's events, passed on to the channel as before.
    TCalData& data = Data(*Channel);
    // The capture copies the handler already installed before the assignment replaces it, so the
    // new handler can still call it.
    data.OnChange = [this, forward = data.OnChange](TObject* sender) {
      // Changes reported by other senders reach the channel too but are not counted, so the tests
      // can demand exact numbers of calibrator events.
      if (sender == &Calibrator) ++CalibratorEvents;
      // An empty std::function throws when called, hence the test before forwarding.
      if (forward) forward(sender);
    };
  }

  // A user calibration of both reflections that halves what it corrects, switched on.
  void InstallUserCorrection(TChannel& channel) {
    // Paths 0 and 3 carry the reflections of ports 1 and 2. With Term1 at 2 a raw S11 of 0.6 comes
    // out as 0.3, which is what HalfS11 and HalfS22 expect. Paths 1 and 2 get no range, so S21 and
    // S12 are expected unhalved even with the correction on.
    for (int path : {0, 3}) {
      auto range = MakeOwned<TCorrRange>(TCalType::FullOnePort, channel.Range->SweepView());
      for (int i = 0; i < range->Count(); ++i) range->Point(i).Term1 = TComplex(2.0);
      channel.Range->SetCorrRange(path, std::move(range));
    }
    channel.Range->SetCorrectionEnabled(true);
  }

  // The parameters come in trace order, so comparing the result with a list also checks the number
  // of traces and their sequence.
  std::vector<TMeasParam> Parameters(TChannel& channel) const {
    std::vector<TMeasParam> out;
    for (int i = 0; i < channel.Count(); ++i) out.push_back(channel.Trace(i)->Parameter);
    return out;
  }

  // The rest of a finished measurement: idle, no snapshot, the channel as it was.
  void ExpectEndedAndRestored(TChannel& channel, const TStrings& before) {
    // Call it only once the calibrator has finished, with a text saved before the request was
    // made.
    EXPECT_EQ(Calibrator.State, 0);
    EXPECT_EQ(Calibrator.Channel, nullptr);
    EXPECT_EQ(Calibrator.Snapshot, nullptr);
    EXPECT_FALSE(Host.ProgressVisible);
    EXPECT_FALSE(Data(channel).Locked);
    // Both scanner events must be empty again; a handler left behind would still be called for the
    // channel's own later sweeps.
    EXPECT_FALSE(Scanner->OnRangeDone);
    EXPECT_FALSE(Scanner->OnCycleStart);
    // The tests save the first text before the sweep stores its vectors and still expect equality
    // afterwards, so this compares the channel's settings and not the collected data.
    EXPECT_EQ(SaveText(channel), before);
  }

  int CalibratorEvents = 0;
};

// One request and its full outcome. Traces is the exact trace list while the sweep runs; Stored
// maps names from Vectors to the quantity expected there, and a vector it does not name must stay
// empty.
struct TDestinationCase {
  const char* Name;
  std::uint8_t Standard;
  std::uint8_t Port;
  int FreqIndex;
  bool ScalarMixer;
  bool VectorMixer;
  int VMCPort;
  bool AdapterMode;
  std::vector<TMeasParam> Traces;
  std::map<std::string, TQuantity> Stored;
};

// All rows run one after the other on the same channel and session, so each also shows that the
// row before it left nothing behind.
TEST_F(CalibratorMeasureTest, EachStandardGoesWhereTheTableSays) {
  using Q = TQuantity;
  // Port 2 means both ports, and the traces then go source port by source port: S11, S21, then
  // S22, S12. An empty last column means that the sweep runs and completes normally but none of
  // the listed vectors receives anything.
  const TDestinationCase cases[] = {
      {"open port 1", 0, 0, -1, false, false, 0, false, {S11}, {{"Open[0]", Q::S11}}},
      {"short port 2", 1, 1, -1, false, false, 0, false, {S22}, {{"Short[1]", Q::S22}}},
      {"load port 1", 2, 0, -1, false, false, 0, false, {S11}, {{"Load[0]", Q::S11}}},
      {"thru port 1", 3, 0, -1, false, false, 0, false, {S11, S21},
       {{"ThruMatch[0]", Q::S11}, {"ThruTrans[0]", Q::S21}}},
      {"thru port 2", 3, 1, -1, false, false, 0, false, {S22, S12},
       {{"ThruMatch[1]", Q::S22}, {"ThruTrans[1]", Q::S12}}},
      {"thru both", 3, 2, -1, false, false, 0, false, {S11, S21, S22, S12},
       {{"ThruMatch[0]", Q::S11}, {"ThruTrans[0]", Q::S21}, {"ThruMatch[1]", Q::S22}, {"ThruTrans[1]", Q::S12}}},
      {"isolation port 1", 4, 0, -1, false, false, 0, false, {S21}, {{"Isolation[0]", Q::S21}}},
      {"isolation both", 4, 2, -1, false, false, 0, false, {S21, S12},
       {{"Isolation[0]", Q::S21}, {"Isolation[1]", Q::S12}}},
      // The service adapter mode measures through the user correction.
      {"adapter open", 0, 0, -1, false, false, 0, true, {S11}, {{"Open[0]", Q::HalfS11}}},
      {"adapter thru both", 3, 2, -1, false, false, 0, true, {S11, S21, S22, S12},
       {{"ThruMatch[0]", Q::HalfS11}, {"ThruTrans[0]", Q::S21}, {"ThruMatch[1]", Q::HalfS22}, {"ThruTrans[1]", Q::S12}}},
      // Vector mixer: through the user correction, into the column of VMCPort.
      {"vector open", 0, 0, -1, false, true, 0, false, {S11}, {{"VMCOpen[0]", Q::HalfS11}}},
      {"vector load", 2, 1, -1, false, true, 1, false, {S22}, {{"VMCLoad[1]", Q::HalfS22}}},
      {"vector thru", 3, 0, -1, false, true, 0, false, {S11, S21}, {}},
      // Scalar mixer without frequency-offset mode: raw ratios, one sweep into F1 and F2.
      {"scalar short port 2", 1, 1, 0, true, false, 0, false, {S22},
       {{"SMCShort[1][0]", Q::S22}, {"SMCShort[1][1]", Q::S22}}},
      {"scalar thru both", 3, 2, 1, true, false, 0, false, {S11, S21, S22, S12},
       {{"SMCThruMatch[0][0]", Q::S11},
        {"SMCThruMatch[0][1]", Q::S11},
        {"SMCThruTrans[0][0]", Q::S21},
        {"SMCThruTrans[0][1]", Q::S21},
        {"SMCThruMatch[1][0]", Q::S22},
        {"SMCThruMatch[1][1]", Q::S22},
        {"SMCThruTrans[1][0]", Q::S12},
        {"SMCThruTrans[1][1]", Q::S12}}},
      {"scalar isolation", 4, 0, 0, true, false, 0, false, {S21}, {}},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  // Installed once and left on for all rows. The ordinary and scalar-mixer rows must switch it off
  // for their sweep and back on afterwards, or the later rows would not start from the same
  // channel.
  InstallUserCorrection(*Channel);
  for (const TDestinationCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCalData& data = Data(*Channel);
    // Rows share vectors, for example "thru port 1" and "thru both" both fill ThruMatch[0].
    // Without clearing, a leftover could pass for a fresh result or fail the check for empty
    // vectors.
    for (auto& [name, vector] : Vectors(data)) vector->clear();
    data.SetVMCPort(c.VMCPort);
    Service->AdapterMeasureMode = c.AdapterMode;
    // Saved after the row's own settings are made, since these belong to the state that has to
    // come back.
    const TStrings before = SaveText(*Channel);
    CalibratorEvents = 0;
    Beeper = TCountingBeeper();

    Calibrator.MeasureStandard(Channel.get(), c.Standard, c.Port, c.FreqIndex, c.ScalarMixer, c.VectorMixer);
    // These checks must come before the wait: they look at the channel as prepared for the sweep,
    // and the end of the measurement undoes all of it.
    EXPECT_EQ(Calibrator.State, 1);
    EXPECT_TRUE(Host.ProgressVisible);
    EXPECT_EQ(Parameters(*Channel), c.Traces);
    // The user correction is installed in every row, so a raw measurement depends on the
    // calibrator switching it off here.
    EXPECT_EQ(Channel->Range->CorrectionEnabled != 0, c.VectorMixer || c.AdapterMode);
    ASSERT_TRUE(WaitIdle());

    for (auto& [name, vector] : Vectors(data)) {
      SCOPED_TRACE(name);
      const auto expected = c.Stored.find(name);
      // Catches a result written to the wrong place, such as the other port's column or an
      // ordinary vector in a mixer row.
      if (expected == c.Stored.end()) {
        EXPECT_TRUE(vector->empty());
        continue;
      }
      // Has to stop the test on failure, because the loop below indexes the vector up to Points.
      ASSERT_EQ(vector->size(), static_cast<std::size_t>(Points));
      for (int i = 0; i < Points; ++i) {
        // The replies carry single precision.
        EXPECT_LT(((*vector)[i] - Expected(expected->second, i)).Abs(), 1e-6) << i;
      }
    }
    // One event for each measurement, however much it stores: "scalar thru both" fills eight
    // vectors and "vector thru" none, and both report once.
    EXPECT_EQ(CalibratorEvents, 1);
    EXPECT_EQ(Beeper.Completions, 1);
    EXPECT_EQ(Beeper.Warnings, 0);
    ExpectEndedAndRestored(*Channel, before);
  }
  Service->AdapterMeasureMode = false;
}

// In frequency-offset mode one scalar-mixer step covers one port's frequencies and fills only that
// frequency index, unlike the ordinary mode, where a single sweep fills both.
TEST_F(CalibratorMeasureTest, ScalarMixerStepInOffsetModeSweepsThePortsFrequenciesInOrdinaryMode) {
  TScanRange& range = *Channel->Range;
  range.BeginUpdate();
  // Logarithmic on purpose: the step has to sweep linearly, so the change to linear and the way
  // back both become visible.
  range.SetSweepType(TSweepType::Log);
  range.SetFOMOffset(1, 0.5e9);
  range.SetFOMState(true);
  range.EndUpdate();
  const double port2Start = range.GetPortStartFrequency(1);
  const double port2Stop = range.GetPortStopFrequency(1);
  // If both ports started at the same frequency, the checks on the swept points could not tell
  // which port's range was used.
  ASSERT_NE(port2Start, range.GetPortStartFrequency(0));
  ASSERT_NO_FATAL_FAILURE(Open());
  const TStrings before = SaveText(*Channel);

  // Standard 3 on port 0 is the thru from port 1; frequency index 1 selects the second port's
  // start and stop and the second column of the scalar-mixer data.
  Calibrator.MeasureStandard(Channel.get(), 3, 0, 1, true, false);
  // The calibrator keeps note of the offset mode itself, since the range has it switched off
  // during the step and sweeps plain frequencies.
  EXPECT_TRUE(Calibrator.FOMActive);
  EXPECT_FALSE(range.FOMState);
  EXPECT_EQ(range.SweepType, TSweepType::Linear);
  EXPECT_DOUBLE_EQ(range.ScanPoint(0)->Frequency, port2Start);
  EXPECT_DOUBLE_EQ(range.ScanPoint(Points - 1)->Frequency, port2Stop);
  ASSERT_TRUE(WaitIdle());

  TCalData& data = Data(*Channel);
  EXPECT_EQ(data.GetSMCThruMatchData(0, 1).size(), static_cast<std::size_t>(Points));
  EXPECT_EQ(data.GetSMCThruTransData(0, 1).size(), static_cast<std::size_t>(Points));
  // Neither the other frequency index nor the other port may receive anything from this step.
  EXPECT_TRUE(data.GetSMCThruMatchData(0, 0).empty());
  EXPECT_TRUE(data.GetSMCThruTransData(0, 0).empty());
  EXPECT_TRUE(data.GetSMCThruMatchData(1, 1).empty());
  ExpectEndedAndRestored(*Channel, before);
  EXPECT_TRUE(range.FOMState);
}

// ---- Interruptions ----------------------------------------------------------------------------

TEST_F(CalibratorMeasureTest, ANewCycleBeforeTheSweepEndedStoresNothing) {
  struct TCase {
    const char* Name;
    std::function<void()> Interrupt;
    bool ClearsData;  // the change itself empties the collected data
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  // Needed by the second case, where a setting changed on this channel has to end the measurement
  // running on the first one.
  Channel2 = AddChannel(View2, 3e9, 4e9);
  const TCase cases[] = {
      {"stimulus change", [&] { Channel->Range->SetStopFrequency(1.5e9); }, true},
      {"setting of another channel", [&] { Channel2->Range->SetSystemCorrection(true); }, false},
      {"scanner restart", [&] { Scanner->RangeChanged(); }, false},
  };
  // A value the tests can recognize: afterwards the vector shows whether it was left alone,
  // emptied or overwritten by the sweep.
  const TComplexes previous(Points, TComplex(0.5, 0.5));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set anew for each case because the stimulus change empties it.
    Data(*Channel).OpenData[0] = previous;
    const TStrings before = SaveText(*Channel);
    Beeper = TCountingBeeper();
    Calibrator.MeasureStandard(Channel.get(), 0, 0, -1, false, false);
    // The sweep is requested; its replies are handled by the next pump at the earliest.
    c.Interrupt();
    // Checked without pumping in between, so the warning and the restore must happen inside the
    // interrupting call itself.
    EXPECT_EQ(Beeper.Warnings, 1);
    ExpectEndedAndRestored(*Channel, before);
    // Later sweeps are the channel's own again.
    const int cycles = Scanner->CycleCount;
    // Waits for two cycles rather than one, so that at least one of them began after the count was
    // read.
    ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
    EXPECT_EQ(Data(*Channel).OpenData[0], c.ClearsData ? TComplexes() : previous);
    EXPECT_EQ(Beeper.Completions, 0);
  }
}

// A valid request replaces a running one even on another channel. The first measurement is dropped
// without a warning, and only the second sounds its completion.
TEST_F(CalibratorMeasureTest, ASecondRequestOnAnotherChannelRestoresTheFirstSilently) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Channel2 = AddChannel(View2, 3e9, 4e9);
  // Three traces make the second channel clearly different from the single S22 trace it shows
  // during the measurement.
  Channel2->SetTraceCount(3);
  const TStrings before1 = SaveText(*Channel);
  const TStrings before2 = SaveText(*Channel2);

  Calibrator.MeasureStandard(Channel.get(), 3, 2, -1, false, false);
  Calibrator.MeasureStandard(Channel2.get(), 1, 1, -1, false, false);
  // The first channel is already back when the second request returns, before any event is
  // handled.
  EXPECT_EQ(SaveText(*Channel), before1);
  EXPECT_EQ(Calibrator.Channel, Channel2.get());
  EXPECT_EQ(Parameters(*Channel2), std::vector<TMeasParam>{S22});
  ASSERT_TRUE(WaitIdle());

  EXPECT_TRUE(Data(*Channel).ThruMatchData[0].empty());
  EXPECT_EQ(Data(*Channel2).ShortData[1].size(), static_cast<std::size_t>(Points));
  EXPECT_DOUBLE_EQ(Data(*Channel2).ShortData[1][0].Re, Expected(TQuantity::S22, 0).Re);
  EXPECT_EQ(Beeper.Warnings, 0);
  EXPECT_EQ(Beeper.Completions, 1);
  ExpectEndedAndRestored(*Channel2, before2);
  EXPECT_EQ(SaveText(*Channel), before1);
}

TEST_F(CalibratorMeasureTest, CancelEndsWithoutATone) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const TStrings before = SaveText(*Channel);
  Calibrator.MeasureStandard(Channel.get(), 2, 1, -1, false, false);
  Calibrator.Cancel();
  ExpectEndedAndRestored(*Channel, before);
  const int cycles = Scanner->CycleCount;
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
  EXPECT_TRUE(Data(*Channel).LoadData[1].empty());
  // Neither count can be negative, so a sum of zero means that neither tone sounded.
  EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
  // Nothing to cancel: nothing happens.
  Calibrator.Cancel();
  // The count stays at the one showing from the measurement above; cancelling while idle must not
  // touch the progress display.
  EXPECT_EQ(Host.ProgressShown, 1);
}

// ---- Refused requests -------------------------------------------------------------------------

TEST_F(CalibratorMeasureTest, BadRequestsAreRefusedBeforeAnythingChanges) {
  struct TCase {
    const char* Name;
    std::uint8_t Standard;
    std::uint8_t Port;
  };
  // Standards run from 0 to 4 and ports from 0 to 2, where port 2, both ports, is accepted only
  // for thru and isolation. A reflection standard needs a single port.
  const TCase cases[] = {
      {"standard 5", 5, 0}, {"port 3", 0, 3}, {"open on both", 0, 2},
      {"short on both", 1, 2}, {"load on both", 2, 2}, {"standard 255", 255, 1},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  Channel2 = AddChannel(View2, 3e9, 4e9);
  // A measurement under way on the other channel goes on untouched.
  Calibrator.MeasureStandard(Channel2.get(), 0, 1, -1, false, false);
  const TStrings before = SaveText(*Channel);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureStandard(Channel.get(), c.Standard, c.Port, -1, false, false); }), 200);
    // A valid request would have ended the other channel's measurement, so this shows that the
    // arguments are checked before the running one is given up.
    EXPECT_EQ(Calibrator.State, 1);
    EXPECT_EQ(Calibrator.Channel, Channel2.get());
    EXPECT_EQ(SaveText(*Channel), before);
  }
  // A null channel is refused with the same code, as are out-of-range arguments of the receiver
  // calibration below.
  EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureStandard(nullptr, 0, 0, -1, false, false); }), 200);
  EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureReceiverCal(Channel.get(), 2, 0); }), 200);
  EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureReceiverCal(Channel.get(), 0, -1); }), 200);
  EXPECT_EQ(Calibrator.Channel, Channel2.get());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Data(*Channel2).OpenData[1].size(), static_cast<std::size_t>(Points));
  // Only the measurement that was under way completes; the refused requests add no tone.
  EXPECT_EQ(Beeper.Completions, 1);
}

TEST_F(CalibratorMeasureTest, AnOffsetModeRequestWithoutAPortFailsWithTheChannelPutBack) {
  TScanRange& range = *Channel->Range;
  range.SetFOMOffset(1, 0.5e9);
  range.SetFOMState(true);
  ASSERT_NO_FATAL_FAILURE(Open());
  const TStrings before = SaveText(*Channel);
  // With the offset mode on, the frequency index chooses the port whose range is swept, so neither
  // 5 nor -1 names one. Without the offset mode, -1 is the usual value for ordinary standards.
  for (int index : {5, -1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ErrorCode([&] { Calibrator.MeasureStandard(Channel.get(), 0, 0, index, true, false); }), 200);
    ExpectEndedAndRestored(*Channel, before);
    // The caller learns of the failure from the exception, so no tone goes with it.
    EXPECT_EQ(Beeper.Warnings + Beeper.Completions, 0);
  }
  // The next request starts from the channel's own settings.
  Calibrator.MeasureStandard(Channel.get(), 0, 0, 1, true, false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Data(*Channel).GetSMCOpenData(0, 1).size(), static_cast<std::size_t>(Points));
  EXPECT_TRUE(range.FOMState);
}

// Drives PrepareChannel and EndMeasurement directly, without a session, to follow the snapshot
// apart from any sweep.
TEST_F(CalibratorMeasureTest, ASnapshotGoesBackOnlyIntoItsOwnChannel) {
  Channel2 = AddChannel(View2, 3e9, 4e9);
  Channel2->SetTraceCount(2);
  const TStrings before1 = SaveText(*Channel);
  const TStrings before2 = SaveText(*Channel2);
  // Set by hand because MeasureStandard, which normally starts a measurement, is bypassed.
  Calibrator.State = 1;
  Calibrator.PrepareChannel(Channel.get(), -1, false, false, true, false);
  // A change made after the snapshot, which putting the channel back has to undo.
  Channel->SetTraceCount(4);
  // A caller that prepares another channel without ending the first.
  Calibrator.PrepareChannel(Channel2.get(), -1, false, false, true, false);
  EXPECT_EQ(SaveText(*Channel), before1);
  // Preparing another channel puts the first one back but does not end the measurement: the state
  // stays 1 until EndMeasurement.
  EXPECT_EQ(Calibrator.State, 1);
  Channel2->SetTraceCount(1);
  Calibrator.EndMeasurement();
  // The snapshot now belongs to the second channel, so ending must restore that one and leave the
  // first as it already was.
  EXPECT_EQ(SaveText(*Channel), before1);
  EXPECT_EQ(SaveText(*Channel2), before2);
}

TEST_F(CalibratorMeasureTest, AnErrorInsideTheDoneHandlerEndsLikeAnInterruption) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const TStrings before = SaveText(*Channel);
  // Replaces the fixture's counting handler as well. The exception is thrown from the calibrator's
  // change event, while the finished sweep is being handled.
  Data(*Channel).OnChange = [](TObject*) { throw std::runtime_error("listener failed"); };
  Calibrator.MeasureStandard(Channel.get(), 0, 0, -1, false, false);
  // Reaching idle here also shows that the exception did not escape through the event loop into
  // the test.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Beeper.Warnings, 1);
  // The completion tone must therefore come after the change event, not before it.
  EXPECT_EQ(Beeper.Completions, 0);
  ExpectEndedAndRestored(*Channel, before);
  // The scanner went on with its own steps after the handler.
  const int cycles = Scanner->CycleCount;
  EXPECT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
}

// Times entered are rounded to 6 digits, but a state file or a sweep change can leave
// more; the channel put back after the standard holds them to the last digit.
TEST_F(CalibratorMeasureTest, TimeLimitsWithMoreDigitsThanAnEntryComeBackWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Nine significant digits each: rounded to six, the first would come back as -7.65432e-9 and
  // fail the exact comparison below.
  const double limits[] = {-7.65432198e-9, 8.76543219e-9, -1.23456789e-9, 2.34567891e-9};
  TTrace* trace = Channel->Trace(0);
  // Makes sure the chosen times are possible ones: the largest, 8.76543219e-9, must not exceed the
  // trace's limit, which is about 1e-8 at most.
  ASSERT_LE(trace->GetTimeMaxLimit(), 1e-8 * (1 + 1e-12));
  ASSERT_GE(trace->GetTimeMaxLimit(), limits[1]);
  // Written straight to the fields, since a time entered the usual way would be rounded to six
  // digits.
  trace->TransformStart = limits[0];
  trace->TransformStop = limits[1];
  trace->GatingStart = limits[2];
  trace->GatingStop = limits[3];
  const TStrings before = SaveText(*Channel);
  Calibrator.MeasureStandard(Channel.get(), 1, 0, -1, false, false);
  ASSERT_TRUE(WaitIdle());
  ExpectEndedAndRestored(*Channel, before);
  // Fetched again instead of relying on the pointer obtained before the channel was prepared and
  // put back.
  trace = Channel->Trace(0);
  // Compared exactly and on the fields themselves; the saved texts could agree even if both had
  // dropped the same digits.
  EXPECT_EQ(trace->TransformStart, limits[0]);
  EXPECT_EQ(trace->TransformStop, limits[1]);
  EXPECT_EQ(trace->GatingStart, limits[2]);
  EXPECT_EQ(trace->GatingStop, limits[3]);
}

// ---- The scalar-mixer question ----------------------------------------------------------------

TEST_F(CalibratorMeasureTest, ScalarMixerAsksBeforeTurningTheSystemCorrectionOff) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TScanRange& range = *Channel->Range;
  range.SetSystemCorrection(true);
  const TStrings before = SaveText(*Channel);

  Host.Answer = false;
  Calibrator.MeasureStandard(Channel.get(), 0, 0, 0, true, false);
  ASSERT_EQ(Host.Questions.size(), 1u);
  EXPECT_EQ(Host.Questions[0].first, "Warning");
  EXPECT_EQ(Host.Questions[0].second,
            "Scalar Mixer Calibration not available when System Correction is ON.\n"
            "Do you want to turn System Correction OFF?");
  // After a No nothing has begun: the calibrator is idle, the progress was never shown and the
  // correction is still on.
  EXPECT_EQ(Calibrator.State, 0);
  EXPECT_EQ(Host.ProgressShown, 0);
  EXPECT_EQ(SaveText(*Channel), before);

  // The answer is still No, so this request only shows the question's Russian text and starts
  // nothing.
  Lang->UsesEnglish = 0;
  Calibrator.MeasureStandard(Channel.get(), 0, 0, 0, true, false);
  ASSERT_EQ(Host.Questions.size(), 2u);
  EXPECT_EQ(Host.Questions[1].second,
            "Скалярная калибровка смесителей доступна только с \n"
            "отключенной заводской калибровкой.Отключить ее?");

  // Yes, asked while an ordinary measurement of the same channel runs: that one ends
  // first, so its restore cannot take the answer back.
  Host.Answer = true;
  Calibrator.MeasureStandard(Channel.get(), 1, 0, -1, false, false);
  Calibrator.MeasureStandard(Channel.get(), 0, 0, 0, true, false);
  // Off as soon as the request returns, and still off after the sweep below: the restore at the
  // end must keep the operator's answer, not the setting from before the question.
  EXPECT_FALSE(range.SystemCorrection);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(range.SystemCorrection);
  EXPECT_EQ(Data(*Channel).GetSMCOpenData(0, 0).size(), static_cast<std::size_t>(Points));
  // The ordinary short was ended before its sweep delivered anything, so only the scalar-mixer
  // open is stored.
  EXPECT_TRUE(Data(*Channel).ShortData[0].empty());
  EXPECT_EQ(Beeper.Warnings, 0);
  EXPECT_EQ(Beeper.Completions, 1);

  // With the factory receiver calibration of both ports there is nothing to ask.
  range.SetSystemCorrection(true);
  // Both ports are marked as present, the condition under which the system correction may stay on.
  PowerModule->ReceiverCalPresent[0] = PowerModule->ReceiverCalPresent[1] = 1;
  Calibrator.MeasureStandard(Channel.get(), 0, 0, 0, true, false);
  // Still the three questions from before: two answered No and one Yes.
  EXPECT_EQ(Host.Questions.size(), 3u);
  EXPECT_TRUE(range.SystemCorrection);
}

}  // namespace
