// The calibration procedure keys on the main window's model: which calibrator step each
// key starts with which standard and port, what the cancel pages clear, and one whole
// one-port calibration through the real calibrator on the demo instrument.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calibration/CalibrationRefusal.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/Errors.h"
#include "engine/ranges/ScanRange.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/CalibrationKeys.h"

namespace {

class TRecordingCalibrator : public IKeyCalibrator {
 public:
  // One recorded request. Apply tells the two kinds apart and so decides how Code is to be read.
  struct TCall {
    bool Apply = false;
    int Code = 0;  // the standard, or the calibration kind
    int Port = 0;
    int MixerIndex = 0;
    bool ScalarMixer = false;
    bool VectorMixer = false;
    TChannel* Channel = nullptr;
  };
  void MeasureStandard(TChannel* channel, std::uint8_t standard, std::uint8_t port, int mixerFreqIndex,
                       bool scalarMixer, bool vectorMixer) override {
    Calls.push_back({false, standard, port, mixerFreqIndex, scalarMixer, vectorMixer, channel});
  }
  void ApplyCalibration(TChannel* channel, TCalType kind, std::uint8_t port) override {
    // An apply has no mixer arguments, so these fields are filled with neutral values and say
    // nothing about the request.
    Calls.push_back({true, static_cast<int>(kind), port, 0, false, false, channel});
  }
  std::vector<TCall> Calls;
};

class CalibrationKeysTest : public KeysTest {
 protected:
  TCalData& Data() { return *Model->ActiveCalData(); }
  // Brings the keys up to date with the data of the active view. Check marks, captions and enabled
  // states are stale until this has run.
  void Sync() { Model->SyncActiveViewKeys(Model->GetView(Model->ActiveViewIndex)); }
  bool Checked(KeyId key) const { return Keys.Checked(key); }
  bool Enabled(KeyId key) const { return Keys.Enabled(key); }
};

// Measured data for tests that look at presence or length. The points are all alike, so they
// cannot give a solvable one-port correction.
TComplexes Points(int n = 3) { return TComplexes(static_cast<std::size_t>(n), TComplex(0.5, -0.25)); }

TEST_F(CalibrationKeysTest, EveryStandardKeyMeasuresItsStandardAtThePortOfItsProcedure) {
  TRecordingCalibrator calibrator;
  // Set before the first click so that the keys talk to the recorder.
  Context->Calibrator = &calibrator;
  struct Row {
    KeyId Key;
    int PortRefl, PortTrans;
    int Standard, Port;
  };
  // Standards are coded 0 open, 1 short, 2 load, 3 thru and 4 isolation; port 2 means both ports.
  // In most rows of the selectable procedures the two selections differ, so a key that reads the
  // wrong one fails: the first load has PortRefl 0 and PortTrans 1 and must measure at 0. In the
  // Full 2-Port rows with a fixed port, both selections point at the opposite port, which shows
  // that they are ignored.
  const Row rows[] = {
      // Response (Short), (Open), Full 1-Port: PortRefl.
      {KeyId::btCalShort1, 1, 0, 1, 1},   {KeyId::btCalLoad1, 0, 1, 2, 0},    {KeyId::btCalOpen1, 1, 0, 0, 1},
      {KeyId::btCalLoad2, 1, 0, 2, 1},    {KeyId::btCalOpen2, 0, 1, 0, 0},    {KeyId::btCalShort2, 1, 0, 1, 1},
      {KeyId::btCalLoad3, 1, 1, 2, 1},
      // Response (Thru): PortTrans.
      {KeyId::btCalThru1, 1, 0, 3, 0},    {KeyId::btCalRTIsol1, 0, 1, 4, 1},
      // One Path 2-Port: every standard at the source port of the direction.
      {KeyId::btCalOpen3, 0, 1, 0, 1},    {KeyId::btCalShort3, 1, 0, 1, 0},   {KeyId::btCalLoad4, 0, 1, 2, 1},
      {KeyId::btCalThru2, 0, 1, 3, 1},    {KeyId::btCalRTIsol2, 1, 0, 4, 0},
      // Full 2-Port: fixed ports, thru and isolation at both.
      {KeyId::btCalOpenP1, 1, 1, 0, 0},   {KeyId::btCalShortP1, 1, 1, 1, 0},  {KeyId::btCalLoadP1, 1, 1, 2, 0},
      {KeyId::btCalOpenP2, 0, 0, 0, 1},   {KeyId::btCalShortP2, 0, 0, 1, 1},  {KeyId::btCalLoadP2, 0, 0, 2, 1},
      {KeyId::btCalThru2D, 1, 1, 3, 2},   {KeyId::btCalRTIsol2D, 0, 0, 4, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    Data().SetPortRefl(r.PortRefl);
    Data().SetPortTrans(r.PortTrans);
    // Leaves one call per row, so the count below also catches a key that asks twice.
    calibrator.Calls.clear();
    Click(r.Key);
    ASSERT_EQ(calibrator.Calls.size(), 1u);
    const auto& call = calibrator.Calls[0];
    EXPECT_FALSE(call.Apply);
    EXPECT_EQ(call.Code, r.Standard);
    EXPECT_EQ(call.Port, r.Port);
    EXPECT_EQ(call.Channel, Model->ActiveChannel());
    // Ordinary standards: no mixer frequency, neither mixer mode.
    EXPECT_EQ(call.MixerIndex, -1);
    EXPECT_FALSE(call.ScalarMixer);
    EXPECT_FALSE(call.VectorMixer);
  }
}

TEST_F(CalibrationKeysTest, ApplyPassesTheKindAndThePortOrDirectionAndThePageStays) {
  TRecordingCalibrator calibrator;
  Context->Calibrator = &calibrator;
  struct Row {
    KeyId Key;
    int PortRefl, PortTrans;
    TCalType Kind;
    int Port;
  };
  // The one-port kinds take the port from PortRefl, while Response (Thru) and One Path 2-Port take
  // the direction from PortTrans. Two kinds appear with both selections to show that the port
  // follows, and Full 2-Port passes 2 for both ports.
  const Row rows[] = {
      {KeyId::btRTDone, 0, 1, TCalType::ResponseThru, 1},   {KeyId::btRODone, 1, 0, TCalType::ResponseOpen, 1},
      {KeyId::btRSDone, 1, 0, TCalType::ResponseShort, 1},  {KeyId::btRSDone, 0, 1, TCalType::ResponseShort, 0},
      {KeyId::btF1Done, 1, 0, TCalType::FullOnePort, 1},    {KeyId::btERDone, 0, 1, TCalType::OnePathTwoPort, 1},
      {KeyId::btERDone, 1, 0, TCalType::OnePathTwoPort, 0}, {KeyId::btF2Done, 1, 1, TCalType::FullTwoPort, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    Data().SetPortRefl(r.PortRefl);
    Data().SetPortTrans(r.PortTrans);
    const PageId page = KeyInfo(r.Key).Page;
    // The key's own page is shown first, otherwise the check that the page stays after the apply
    // would prove nothing.
    Keys.SetTopmost(page, true);
    calibrator.Calls.clear();
    Click(r.Key);
    ASSERT_EQ(calibrator.Calls.size(), 1u);
    EXPECT_TRUE(calibrator.Calls[0].Apply);
    EXPECT_EQ(calibrator.Calls[0].Code, static_cast<int>(r.Kind));
    EXPECT_EQ(calibrator.Calls[0].Port, r.Port);
    EXPECT_EQ(Keys.TopmostPage(), page);
  }
}

TEST_F(CalibrationKeysTest, SelectPortsTwiceComesBackAndTheCheckMarksFollowTheSelection) {
  // Only direction 0 has a thru and only port index 1 has a short, so each change of selection
  // must turn exactly one of these marks on or off.
  Data().GetThruTransData(0) = Points();
  Data().GetShortData(1) = Points();
  Sync();
  EXPECT_TRUE(Checked(KeyId::btCalThru1));
  EXPECT_FALSE(Checked(KeyId::btCalShort1));

  // The key has no page of choices: each press moves to the other direction, and a second press
  // comes back.
  Click(KeyId::btTransPort1);
  EXPECT_EQ(Data().PortTrans, 1);
  Sync();
  EXPECT_FALSE(Checked(KeyId::btCalThru1));
  EXPECT_EQ(Keys.SubCaption(KeyId::btTransPort1), "1-2 (S12)");
  // "Select Ports" of One Path 2-Port shares the direction.
  Click(KeyId::btTransPort2);
  EXPECT_EQ(Data().PortTrans, 0);
  Sync();
  EXPECT_TRUE(Checked(KeyId::btCalThru1));
  EXPECT_EQ(Keys.SubCaption(KeyId::btTransPort2), "2-1 (S21 S11)");

  // The three "Select Port" keys share one port; the data of both ports stay.
  Click(KeyId::btReflPort2);
  Sync();
  EXPECT_EQ(Data().PortRefl, 1);
  // Both short keys light up from the same data, because their procedures share the port and the
  // measured short.
  EXPECT_TRUE(Checked(KeyId::btCalShort1));
  EXPECT_TRUE(Checked(KeyId::btCalShort2));
  Click(KeyId::btReflPort3);
  Sync();
  EXPECT_FALSE(Checked(KeyId::btCalShort1));
  // Going back to the other port hides the mark but leaves the three points in place.
  EXPECT_EQ(Data().ShortData[1].size(), 3u);
}

TEST_F(CalibrationKeysTest, CancelPagesClearTheirProcedureAtTheSelectionAndShowItsPage) {
  // One cancel key with the selection it works on, the page it must lead to and the data that must
  // survive.
  struct Row {
    KeyId Key;
    int PortRefl, PortTrans;
    PageId Shown;
    // Per port or direction 0 and 1: short, open, load, thru transmission, thru match,
    // isolation left holding data after the key.
    bool Kept[2][6];
  };
  // A procedure clears just the standards it uses, at its own selection. Response (Open) at port
  // index 0 loses open and load there, Response (Thru) loses the three transmission vectors of its
  // direction, One Path 2-Port loses all six of its direction, and Full 2-Port empties both sides
  // whatever is selected.
  const Row rows[] = {
      // Response (Short) at port 2: its short and load go, its open and port 1 stay.
      {KeyId::btRSCancelOk, 1, 0, PageId::bbRS, {{1, 1, 1, 1, 1, 1}, {0, 1, 0, 1, 1, 1}}},
      {KeyId::btROCancelOk, 0, 1, PageId::bbRO, {{1, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btRTCancelOk, 1, 1, PageId::bbRT, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0}}},
      {KeyId::btF1CancelOk, 0, 1, PageId::bbF1, {{0, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btERCancelOk, 0, 1, PageId::bbER, {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}},
      {KeyId::btF2CancelOk, 1, 0, PageId::bbF2, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
      // The "Cancel" keys clear nothing.
      {KeyId::btRSCancelNo, 0, 0, PageId::bbRS, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btROCancelNo, 0, 0, PageId::bbRO, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btRTCancelNo, 0, 0, PageId::bbRT, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btF1CancelNo, 0, 0, PageId::bbF1, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btERCancelNo, 0, 0, PageId::bbER, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
      {KeyId::btF2CancelNo, 0, 0, PageId::bbF2, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    TCalData& d = Data();
    // All twelve vectors are filled again for each row, since the row before may have emptied some
    // of them.
    for (int p = 0; p < 2; ++p) {
      for (TComplexes* v : {&d.ShortData[p], &d.OpenData[p], &d.LoadData[p], &d.ThruTransData[p],
                            &d.ThruMatchData[p], &d.IsolationData[p]}) {
        *v = Points();
      }
    }
    d.SetPortRefl(r.PortRefl);
    d.SetPortTrans(r.PortTrans);
    Keys.SetTopmost(KeyInfo(r.Key).Page, true);
    Click(r.Key);
    for (int p = 0; p < 2; ++p) {
      // The order here must match the columns of Kept, or the check would compare different
      // standards.
      const TComplexes* v[6] = {&d.ShortData[p],     &d.OpenData[p],      &d.LoadData[p],
                                &d.ThruTransData[p], &d.ThruMatchData[p], &d.IsolationData[p]};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(!v[k]->empty(), r.Kept[p][k]) << "port " << p << " vector " << k;
    }
    EXPECT_EQ(Keys.TopmostPage(), r.Shown);
  }
}

TEST_F(CalibrationKeysTest, AfterACancelTheSynchroniserEnablesApplyAndCancelByWhatIsLeft) {
  // One row per procedure: what is measured at port 1 / direction 1 -> Apply, Cancel.
  enum : unsigned { S = 1, O = 2, L = 4, T = 8, M = 16, I = 32 };
  // Port1 and Port2 are bit masks of the standards measured on each side; the two flags are the
  // states expected after the synchroniser has run.
  struct Row {
    const char* Name;
    unsigned Port1;
    unsigned Port2;
    KeyId Apply, Cancel;
    bool ApplyEnabled, CancelEnabled;
  };
  // Apply needs the full set of its procedure, while Cancel needs just one standard that belongs
  // to it. A load alone lets Response (Short) be cancelled but not applied, and a short alone
  // means nothing to Response (Open). One Path 2-Port needs the thru match as well as the
  // transmission, yet isolation is optional: its complete row has none. Full 2-Port needs the set
  // on both sides.
  const Row rows[] = {
      {"RS short", S, 0, KeyId::btRSDone, KeyId::btRSCancel, true, true},
      {"RS load only", L, 0, KeyId::btRSDone, KeyId::btRSCancel, false, true},
      {"RO open", O, 0, KeyId::btRODone, KeyId::btROCancel, true, true},
      {"RO short only", S, 0, KeyId::btRODone, KeyId::btROCancel, false, false},
      {"RT isolation only", I, 0, KeyId::btRTDone, KeyId::btRTCancel, false, true},
      {"RT thru", T, 0, KeyId::btRTDone, KeyId::btRTCancel, true, true},
      {"F1 open short", O | S, 0, KeyId::btF1Done, KeyId::btF1Cancel, false, true},
      {"F1 all", O | S | L, 0, KeyId::btF1Done, KeyId::btF1Cancel, true, true},
      {"ER thru without match", O | S | L | T, 0, KeyId::btERDone, KeyId::btERCancel, false, true},
      {"ER all", O | S | L | T | M, 0, KeyId::btERDone, KeyId::btERCancel, true, true},
      {"ER isolation only", I, 0, KeyId::btERDone, KeyId::btERCancel, false, true},
      {"F2 one direction", O | S | L | T | M, O | S | L, KeyId::btF2Done, KeyId::btF2Cancel, false, true},
      {"F2 all", O | S | L | T | M, O | S | L | T | M, KeyId::btF2Done, KeyId::btF2Cancel, true, true},
      {"F2 nothing", 0, 0, KeyId::btF2Done, KeyId::btF2Cancel, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TCalData& d = Data();
    d.SetPortRefl(0);
    d.SetPortTrans(0);
    // Used as a reset: this key clears both ports and directions, so each row starts with nothing
    // measured.
    Click(KeyId::btF2CancelOk);
    const unsigned masks[2] = {r.Port1, r.Port2};
    for (int p = 0; p < 2; ++p) {
      if (masks[p] & S) d.ShortData[p] = Points();
      if (masks[p] & O) d.OpenData[p] = Points();
      if (masks[p] & L) d.LoadData[p] = Points();
      if (masks[p] & T) d.ThruTransData[p] = Points();
      if (masks[p] & M) d.ThruMatchData[p] = Points();
      if (masks[p] & I) d.IsolationData[p] = Points();
    }
    Sync();
    EXPECT_EQ(Enabled(r.Apply), r.ApplyEnabled);
    EXPECT_EQ(Enabled(r.Cancel), r.CancelEnabled);
  }
  // "OK" of Response (Open) then clears what was measured: its keys lose their marks.
  Data().OpenData[0] = Points();
  Data().LoadData[0] = Points();
  Sync();
  EXPECT_TRUE(Checked(KeyId::btCalOpen1));
  EXPECT_TRUE(Checked(KeyId::btCalLoad2));
  // Open and load are both used by Response (Open), so one press takes the marks off both keys and
  // leaves nothing to apply or cancel.
  Click(KeyId::btROCancelOk);
  Sync();
  EXPECT_FALSE(Checked(KeyId::btCalOpen1));
  EXPECT_FALSE(Checked(KeyId::btCalLoad2));
  EXPECT_FALSE(Enabled(KeyId::btRODone));
  EXPECT_FALSE(Enabled(KeyId::btROCancel));
}

// A refusal reaches a direct caller as the command error; at the keys the operator is
// told its reason, and the standards stay measured so the apply can be tried again.
TEST_F(CalibrationKeysTest, CalibratorRefusalsReachADirectCallerAndShowTheirReasonAtTheKeys) {
  TScanRange& range = *Model->ActiveScanRange();
  const int n = range.GetPointCount();
  // Three different reflections, as a one-port correction needs to solve for its three error
  // terms. With these the data are sound, so the frequency offset case can be refused for its mode
  // alone.
  const TComplexes distinct[3] = {TComplexes(static_cast<std::size_t>(n), TComplex(-0.9, 0.1)),
                                  TComplexes(static_cast<std::size_t>(n), TComplex(0.9, 0.2)),
                                  TComplexes(static_cast<std::size_t>(n), TComplex(0.05, -0.01))};
  // The standards to plant, the sweep mode and the text the operator must see when the apply is
  // refused.
  struct Case {
    const char* Name;
    KeyId Apply;
    TComplexes Short, Open, Load;
    bool FrequencyOffset;
    const char* Reason;
  };
  // Each case breaks one condition: three points against a sweep of another length, three equal
  // standards of the right length that leave the equations without a solution, and good standards
  // in the wrong mode.
  const Case cases[] = {
      {"short on another sweep", KeyId::btRSDone, Points(3), {}, {}, false,
       "The measured standards do not match the points of the sweep."},
      {"three standards alike", KeyId::btF1Done, Points(n), Points(n), Points(n), false,
       "The measured standards give undefined error terms: check the standards and the kit."},
      {"frequency offset", KeyId::btF1Done, distinct[0], distinct[1], distinct[2], true,
       "Not available in frequency offset mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes what the case before left at port index 0, because a refused apply keeps its data.
    Data().ClearOnePort(0);
    Data().ClearResponseShort(0);
    Data().GetShortData(0) = c.Short;
    Data().OpenData[0] = c.Open;
    Data().LoadData[0] = c.Load;
    range.FOMState = c.FrequencyOffset;
    try {
      // A direct click lets the exception through. It carries the general command error, code 200,
      // while the reason for the operator shows up in the message box below.
      Click(c.Apply);
      ADD_FAILURE() << "not refused";
    } catch (const ECalibrationRefused& refusal) {
      EXPECT_EQ(refusal.Code, 200);
      EXPECT_STREQ(refusal.what(), "Execution error");
    }
    Notifier.Boxes.clear();
    // The same apply a second time, now the way the operator presses it. Getting the specific
    // reason again shows that the first refusal did not change the standards.
    EXPECT_FALSE(RunKeyAction([&] { Click(c.Apply); }));
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Caption, "Calibration Refused");
    EXPECT_EQ(Notifier.Boxes[0].Text, c.Reason);
    // Nothing installed, the collected data kept.
    EXPECT_FALSE(range.IsPortReflectionCorrected(false));
    // Compared with the sizes planted for the case, so an empty standard must also still be empty.
    EXPECT_EQ(Data().ShortData[0].size(), c.Short.size());
    EXPECT_EQ(Data().OpenData[0].size(), c.Open.size());
    EXPECT_EQ(Data().LoadData[0].size(), c.Load.size());
  }
  // The range goes back to normal mode, since the last case left the offset on.
  range.FOMState = false;
  Notifier.Boxes.clear();
}

TEST_F(CalibrationKeysTest, CorrectionTogglesTheFlagWithOrWithoutAnInstalledCorrection) {
  TScanRange& range = *Model->ActiveScanRange();
  const std::uint8_t before = range.CorrectionEnabled;
  Click(KeyId::btCorrection);
  // The flag is a byte, so both sides are reduced to on or off before comparing; the exact nonzero
  // value does not matter.
  EXPECT_NE(range.CorrectionEnabled != 0, before != 0);
  Click(KeyId::btCorrection);
  EXPECT_EQ(range.CorrectionEnabled != 0, before != 0);
}

// The whole operator's road on the demo instrument: three standards measured through
// the scanner, the correction installed, then switched off and on again.
TEST_F(CalibrationKeysTest, FullOnePortAtPortOneRunsThroughTheRealCalibratorInDemoMode) {
  // Measuring needs a running instrument, so nothing is pressed until the demo instrument reports
  // ready.
  ASSERT_TRUE(PumpUntilReady());
  TCalibrator& calibrator = *Model->Calibrator;
  TScanRange& range = *Model->ActiveScanRange();
  const std::size_t points = static_cast<std::size_t>(range.GetPointCount());
  Keys.SetTopmost(PageId::bbF1, true);
  // The data checked further down are those of port index 0, so the selection must already be
  // there.
  ASSERT_EQ(Data().PortRefl, 0);
  for (KeyId key : {KeyId::btCalOpen2, KeyId::btCalShort2, KeyId::btCalLoad3}) {
    SCOPED_TRACE(KeyInfo(key).Name);
    Click(key);
    // The click only starts the measurement: State is 1 while it runs and returns to 0 when the
    // standard is stored. The next key must wait for that, which is why the test pumps events
    // before going on.
    ASSERT_EQ(calibrator.State, 1);
    ASSERT_TRUE(PumpUntil([&] { return calibrator.State == 0; }));
    Sync();
    EXPECT_TRUE(Checked(key));
  }
  // Each standard must have one value per sweep point, since a different length would be refused
  // at the apply.
  EXPECT_EQ(Data().OpenData[0].size(), points);
  EXPECT_EQ(Data().ShortData[0].size(), points);
  EXPECT_EQ(Data().LoadData[0].size(), points);
  Sync();
  ASSERT_TRUE(Enabled(KeyId::btF1Done));

  Click(KeyId::btF1Done);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbF1);
  EXPECT_TRUE(range.IsPortReflectionCorrected(false));
  EXPECT_NE(range.CorrectionEnabled, 0);
  Sync();
  // A successful apply uses up the measured standards: their marks disappear and the apply key is
  // disabled until they are measured again. A refused apply, in contrast, keeps them.
  for (KeyId key : {KeyId::btCalOpen2, KeyId::btCalShort2, KeyId::btCalLoad3}) EXPECT_FALSE(Checked(key));
  EXPECT_FALSE(Enabled(KeyId::btF1Done));
  EXPECT_EQ(Keys.SubCaption(KeyId::btCorrection), "ON");

  Click(KeyId::btCorrection);
  // Switching off changes the flag only. The installed correction stays in the range, so the
  // second press brings it back without a new calibration.
  EXPECT_EQ(range.CorrectionEnabled, 0);
  Sync();
  EXPECT_EQ(Keys.SubCaption(KeyId::btCorrection), "OFF");
  Click(KeyId::btCorrection);
  EXPECT_NE(range.CorrectionEnabled, 0);
  EXPECT_TRUE(range.IsPortReflectionCorrected(false));
}

}  // namespace
