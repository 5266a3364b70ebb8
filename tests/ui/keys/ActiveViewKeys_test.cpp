// The soft keys of the active channel and of the calibration kits on the program's own
// start-up without widgets: which channel they show, their texts in both languages, the
// procedures' Apply rules, the kit and standard keys, the frequency offset's locks and the
// bottom panel's delete keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/LossCompen.h"
#include "controls/model/Inplaced.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "tests/support/RippleFile.h"
#include "tests/support/TempDir.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"

namespace {

// The fake keys, counting every write that changes a value.
class TCountingKeys : public TFakeSoftKeys {
 public:
  // Tests compare two readings of this counter, so the writes made during start-up do not matter.
  int Changes = 0;

  // Here and in the setters below, the comparison comes before the base call, because the base
  // call overwrites the stored value and the two would then be equal.
  void SetCaption(KeyId key, const std::string& v) override {
    Note(Caption(key) != v);
    TFakeSoftKeys::SetCaption(key, v);
  }
  void SetSubCaption(KeyId key, const std::string& v) override {
    Note(SubCaption(key) != v);
    TFakeSoftKeys::SetSubCaption(key, v);
  }
  void SetShortSubCaption(KeyId key, const std::string& v) override {
    Note(ShortSubCaption(key) != v);
    TFakeSoftKeys::SetShortSubCaption(key, v);
  }
  void SetChecked(KeyId key, bool v) override { Note(Checked(key) != v);
    TFakeSoftKeys::SetChecked(key, v); }
  void SetEnabled(KeyId key, bool v) override { Note(Enabled(key) != v);
    TFakeSoftKeys::SetEnabled(key, v); }
  void SetLink(KeyId key, PageId v) override { Note(Link(key) != v);
    TFakeSoftKeys::SetLink(key, v); }
  void SetBigValue(KeyId key, bool v) override { Note(BigValue(key) != v);
    TFakeSoftKeys::SetBigValue(key, v); }
  void SetPageSubCaption(PageId page, const std::string& v) override {
    Note(PageSubCaption(page) != v);
    TFakeSoftKeys::SetPageSubCaption(page, v);
  }
  void SetMenuItemEnabled(MenuItemId item, bool v) override {
    Note(MenuItemEnabled(item) != v);
    TFakeSoftKeys::SetMenuItemEnabled(item, v);
  }
  void SetMenuItemChecked(MenuItemId item, bool v) override {
    Note(MenuItemChecked(item) != v);
    TFakeSoftKeys::SetMenuItemChecked(item, v);
  }

  // Every key's, page's and menu item's state, one line each.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> lines;
    for (int k = 0; k < KeyCount; ++k) {
      const KeyState& s = Keys[static_cast<std::size_t>(k)];
      // The three flags are printed side by side as checked, enabled and big value: "110" is a
      // checked, enabled key without a big value.
      lines.push_back(std::string(SoftKeyTable[static_cast<std::size_t>(k)].Name) + " " + s.Caption + "|" +
                      s.SubCaption + "|" + s.ShortSubCaption + "|" + std::to_string(s.Checked) +
                      std::to_string(s.Enabled) + std::to_string(s.BigValue) + " " +
                      std::to_string(static_cast<int>(s.Link)));
    }
    for (int p = 0; p < PageCount; ++p) {
      lines.push_back(std::string(SoftPageTable[static_cast<std::size_t>(p)].Name) + " " +
                      Pages[static_cast<std::size_t>(p)].SubCaption);
    }
    for (int i = 0; i < MenuItemCount; ++i) {
      const auto& item = Items[static_cast<std::size_t>(i)];
      lines.push_back("item " + std::to_string(i) + " " + std::to_string(item.first) + std::to_string(item.second));
    }
    return lines;
  }

 private:
  void Note(bool changed) { Changes += changed ? 1 : 0; }
};

// Puts the counting keys and four fake editors into the main model of the base fixture. Tests
// change channels, traces, calibration data or kits directly, run a sync, and read the result from
// Keys. Some leave out the explicit sync on purpose, to prove that the model runs it by itself.
class ActiveViewKeysTest : public MainModelTest {
 protected:
  // Everything is attached in this hook, ahead of the form's creation, so the start-up work
  // already finds the fake keys and editors.
  void BeforeFormCreate() override {
    Frame.SoftKeys = &Keys;
    Model->SegmEdit1 = &SegmEdit;
    Model->LimitEdit1 = &LimitEdit;
    Model->RippleLimitEdit1 = &RippleEdit;
    Model->LossCompenEdit1 = &LossEdit;
  }
  void TearDown() override {
    // The language switches are shared by all tests, so one that stops early while in Russian must
    // not leave it to the next.
    SetEnglish(true);
    MainModelTest::TearDown();
  }


 public:
  // Passes the view that is active at the moment of the call. A view that is not active must write
  // nothing, so a test that wants that case calls SyncActiveViewKeys itself.
  void Sync() { Model->SyncActiveViewKeys(Model->Views[static_cast<std::size_t>(Model->ActiveViewIndex)]); }
  // These accessors look the object up on each call, so they follow a change of the active channel
  // or trace; a reference kept from an earlier call does not. They are public because the lambdas
  // in the case table reach them through a plain ActiveViewKeysTest reference, which protected
  // access would not allow.
  TChannel& Channel() { return *Model->ActiveChannel(); }
  TScanRange& Range() { return *Model->ActiveScanRange(); }
  TTrace& ActTrace() { return *Model->ActiveTrace(); }
  TMarkers& Markers() { return *ActTrace().Markers; }
  TCalData& Data() { return *Model->ActiveCalData(); }

 protected:
  // There are two separate language switches, and both have to agree or part of the texts would
  // stay in the other language. Lang may be null, and then only the second one is set.
  static void SetEnglish(bool english) {
    if (Lang) Lang->UsesEnglish = english ? 1 : 0;
    InplacedUsedEnglish = english;
  }

  TCountingKeys Keys;
  TFakeSegmEdit SegmEdit;
  TFakeLimitEdit LimitEdit;
  TFakeRippleLimitEdit RippleEdit;
  TFakeLossCompenEdit LossEdit;
  std::vector<TFakeBottomPanelEditor*> Editors() { return {&SegmEdit, &LimitEdit, &RippleEdit, &LossEdit}; }
  // The tables the four editors were shown, together.
  std::size_t AllShows() const {
    return SegmEdit.Shows.size() + LimitEdit.Shows.size() + RippleEdit.Shows.size() + LossEdit.Shows.size();
  }
};

TEST_F(ActiveViewKeysTest, OnlyTheActiveChannelWritesAndARepeatedRunChangesNothing) {
  Model->SetChannelLayout(2);
  ASSERT_EQ(Model->ChannelCount, 2);
  Model->SetActiveView(0);
  // Brings the keys to a settled state, so that whatever changes after the snapshot comes from the
  // second channel.
  Sync();
  const std::vector<std::string> before = Keys.Snapshot();
  const int changes = Keys.Changes;

  TChannel& second = *Model->GetChannel(1);
  second.SetTraceCount(3);
  second.SetActiveTrace(2);
  second.Trace(2)->SetFormatType(TFormatType::SmithLin);
  // Runs the sync for the view that is not active. The snapshot shows that the final state is the
  // same; the counter also catches a value that was changed and then put back.
  Model->SyncActiveViewKeys(Model->Views[1]);
  EXPECT_EQ(Keys.Snapshot(), before);
  EXPECT_EQ(Keys.Changes, changes);

  // No Sync() follows, so the switch of the active view has to refresh the keys itself. Indexes
  // count from 0 and key names from 1: active trace 2 checks btActiveTrace3.
  Model->SetActiveView(1);
  EXPECT_TRUE(Keys.Checked(KeyId::btNumTraces3));
  EXPECT_TRUE(Keys.Checked(KeyId::btActiveTrace3));
  EXPECT_TRUE(Keys.Checked(KeyId::btSmithLin));
  EXPECT_FALSE(Keys.Enabled(KeyId::btDivisions));

  // With nothing changed in between, a second run may write only values equal to those already
  // stored, which the counter ignores.
  const int settled = Keys.Changes;
  Sync();
  EXPECT_EQ(Keys.Changes, settled);
}

TEST_F(ActiveViewKeysTest, ANonRectangularFormatLocksTheScaleKeysUntilARectangularOne) {
  const KeyId rectangularOnly[] = {KeyId::btDivisions, KeyId::btRefPosition, KeyId::btAutoRef, KeyId::btRefValue};
  ActTrace().SetFormatType(TFormatType::PolarLin);
  Sync();
  EXPECT_TRUE(Keys.Checked(KeyId::btPolarLin));
  for (KeyId key : rectangularOnly) EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  // Going back to a rectangular format proves that the lock is worked out anew on each sync and
  // does not stick.
  ActTrace().SetFormatType(TFormatType::SWR);
  Sync();
  EXPECT_TRUE(Keys.Checked(KeyId::btSWR));
  for (KeyId key : rectangularOnly) EXPECT_TRUE(Keys.Enabled(key)) << Index(key);
}

TEST_F(ActiveViewKeysTest, ValuesShowTheirUnitsInBothLanguages) {
  // The cases share one fixture, so each change stays in force for the later ones and their order
  // matters. Percentages are shown whole, with a half rounded up: 0.625 is 62.5 % and shows as 63,
  // while 0.123 shows as 12.
  struct {
    const char* What;
    std::function<void(ActiveViewKeysTest&)> Change;
    KeyId Key;
    const char* English;
    const char* Russian;
  } cases[] = {
      {"start", [](ActiveViewKeysTest& t) { t.Range().SetStartFrequency(1.5e9); }, KeyId::btStart, "1.5_GHz",
       "1.5_ГГц"},
      {"power sweep",
       [](ActiveViewKeysTest& t) {
         // The start key follows the sweep type: the case before expects a frequency on it, and
         // this one expects a power on the same key.
         t.Range().SetSweepType(TSweepType::Power);
         t.Range().SetPowerStart(-20);
       },
       KeyId::btStart, "-20_dBm", "-20_дБм"},
      {"power", [](ActiveViewKeysTest& t) { t.Range().SetFixedPower(-7.5); }, KeyId::btPower, "-7.5 dBm",
       "-7.5 дБм"},
      {"slope", [](ActiveViewKeysTest& t) { t.Range().PowerSlope = 0.25; }, KeyId::btSlope, "0.25 dB/GHz",
       "0.25 дБ/ГГц"},
      {"slope switch", [](ActiveViewKeysTest& t) { t.Range().SetPowerSlopeEnable(false); }, KeyId::btSlopeEnable,
       "OFF", "Откл."},
      {"segments",
       [](ActiveViewKeysTest& t) {
         // In a segment sweep the points key shows the sum over the segments, 11 + 21 = 32. One
         // insertion is enough to make index 1 usable, because the table already holds a segment.
         TScanRange& r = t.Range();
         r.InsertSegment(0);
         r.SetSegmentPoints(0, 11);
         r.SetSegmentPoints(1, 21);
         r.SetSweepType(TSweepType::Segment);
       },
       KeyId::btPoints, "32", "32"},
      {"aperture", [](ActiveViewKeysTest& t) { t.ActTrace().SetSmoAperture(1.5); }, KeyId::btSmoAperture, "1.5 %",
       "1.5 %"},
      {"readout half", [](ActiveViewKeysTest& t) { t.ActTrace().SetMarkerXPos(0.625); }, KeyId::btMarkerXPos, "63 %",
       "63 %"},
      {"readout", [](ActiveViewKeysTest& t) { t.ActTrace().SetMarkerYPos(0.123); }, KeyId::btMarkerYPos, "12 %",
       "12 %"},
      {"ripple band", [](ActiveViewKeysTest& t) { t.ActTrace().RippleLimit->SetShowBand(0); }, KeyId::btShowRippleBand,
       "1", "1"},
      {"segment order", [](ActiveViewKeysTest& t) { t.Range().SetSegmCenterPriority(true); }, KeyId::btSegmMode,
       "Center/Span", "Центр/Полоса"},
      {"phase offset", [](ActiveViewKeysTest& t) { t.ActTrace().SetPhaseOffset(45); }, KeyId::btPhaseOffset, "45_`",
       "45_`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    c.Change(*this);
    // The change is made once and the texts are read twice, so the second sync has to redo them
    // for the language alone.
    SetEnglish(true);
    Sync();
    EXPECT_EQ(Keys.SubCaption(c.Key), c.English);
    SetEnglish(false);
    Sync();
    EXPECT_EQ(Keys.SubCaption(c.Key), c.Russian);
    // The next case makes its change in English again.
    SetEnglish(true);
  }
}

TEST_F(ActiveViewKeysTest, ReceiverTraceAndMarkerChoices) {
  // The receiver keys by name: receiver B of both source ports shares one tag. (The fake
  // does not clear a radio page's other keys; the tree's test sees that.)
  ActTrace().SetParameter(MeasParam::A);
  // Source ports count from 0, so port 1 with receiver A belongs to btAbsA2, and port 0 with
  // receiver B below to btAbsB1.
  ActTrace().SetSPort(1);
  Sync();
  EXPECT_TRUE(Keys.Checked(KeyId::btAbsA2));
  ActTrace().SetParameter(MeasParam::B);
  ActTrace().SetSPort(0);
  Sync();
  EXPECT_TRUE(Keys.Checked(KeyId::btAbsB1));

  // One trace in one channel: no trace navigation, no "Active Trace/Channel".
  Model->SetChannelLayout(0);
  Sync();
  EXPECT_FALSE(Keys.Enabled(KeyId::btActiveChanTrace));
  for (KeyId key : {KeyId::btActiveTrace, KeyId::btNextTrace, KeyId::btPrevTrace, KeyId::btMaximizeTrace}) {
    EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  }
  EXPECT_FALSE(Keys.MenuItemEnabled(MenuItemId::miTraceChannelNextTrace));
  // With several channels there is something to activate, so btActiveChanTrace opens. Trace
  // navigation stays locked, since the active channel still has a single trace.
  Model->SetChannelLayout(5);
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btActiveChanTrace));
  EXPECT_FALSE(Keys.Enabled(KeyId::btNextTrace));
  // Back to one channel but with three traces: the same key is now open because of the traces.
  Model->SetChannelLayout(0);
  Channel().SetTraceCount(3);
  Channel().SetActiveTrace(2);
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btActiveChanTrace));
  EXPECT_TRUE(Keys.MenuItemEnabled(MenuItemId::miTraceChannelNextTrace));
  // Walks the sixteen keys of the page by consecutive ids. With three traces, the keys at offsets
  // 0 to 2 are enabled and the other thirteen are not.
  const int first = KeysOf(PageId::bbActiveTrace).First;
  for (int i = 0; i < 16; ++i) {
    const auto key = static_cast<KeyId>(first + i);
    EXPECT_EQ(Keys.Enabled(key), i < 3) << i;
  }
  EXPECT_TRUE(Keys.Checked(KeyId::btActiveTrace3));

  // Markers 1 and 3 on, 3 active.
  Markers().Marker(0)->SetEnabled(true);
  // Marker indexes count from 0, so this is marker 3. Marker 2 stays off, and its activation key
  // is expected to be disabled.
  Markers().Marker(2)->SetEnabled(true);
  Markers().SetActiveMarker(2);
  // The statistics start may name the reference marker while that marker is off: the choice is
  // still shown as checked, although the key that moves to the reference marker is disabled.
  Markers().SetStatStart(TMarkers::ReferenceMarker);
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btActivateMarker1));
  EXPECT_FALSE(Keys.Enabled(KeyId::btActivateMarker2));
  EXPECT_TRUE(Keys.Checked(KeyId::btActivateMarker3));
  EXPECT_TRUE(Keys.Enabled(KeyId::btMarkerDelete));
  EXPECT_TRUE(Keys.Enabled(KeyId::btMarkerSearch));
  EXPECT_FALSE(Keys.Enabled(KeyId::btMarker2RefMarker));  // the reference marker is off
  EXPECT_TRUE(Keys.Checked(KeyId::btStatStartMarkerR));
  EXPECT_EQ(Keys.SubCaption(KeyId::btRefMarker), "OFF");
}

TEST_F(ActiveViewKeysTest, ProcedureKeysFollowTheMeasuredStandards) {
  TCalData& d = Data();
  // The port index counts from 0, so 1 is shown as port 2 with its own reflection, S22, and all
  // three procedures share the choice.
  d.SetPortRefl(1);
  Sync();
  for (KeyId key : {KeyId::btReflPort1, KeyId::btReflPort2, KeyId::btReflPort3}) {
    EXPECT_EQ(Keys.SubCaption(key), "2 (S22)") << Index(key);
  }
  // The reflection data below are stored at index 0, so the chosen port has to match before the
  // keys are read.
  d.SetPortRefl(0);
  // A single point is enough to make a standard count as measured.
  const TComplexes point{TComplex(0.5)};
  d.ShortData[0] = point;
  d.OpenData[0] = point;
  // Two of the three reflection standards are there: Done has to wait for the load, while Cancel
  // is already open because there is something to drop.
  Sync();
  EXPECT_TRUE(Keys.Checked(KeyId::btCalShort2));
  EXPECT_FALSE(Keys.Checked(KeyId::btCalLoad3));
  EXPECT_FALSE(Keys.Enabled(KeyId::btF1Done));
  EXPECT_TRUE(Keys.Enabled(KeyId::btF1Cancel));
  d.LoadData[0] = point;
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btF1Done));

  // Full 2-Port waits for the thru from both ports; the isolation is optional.
  for (int p = 0; p < 2; ++p) d.ShortData[p] = d.OpenData[p] = d.LoadData[p] = point;
  d.ThruTransData[0] = d.ThruMatchData[0] = point;
  // A thru is kept as transmission and match for each source port, four arrays in all. Here port 0
  // has both, next port 1 gets its transmission, and only its match, the fourth array, opens Done.
  Sync();
  EXPECT_FALSE(Keys.Enabled(KeyId::btF2Done));
  d.ThruTransData[1] = point;
  Sync();
  EXPECT_FALSE(Keys.Enabled(KeyId::btF2Done));
  d.ThruMatchData[1] = point;
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btF2Done));
  EXPECT_TRUE(Keys.Checked(KeyId::btCalThru2D));
  EXPECT_FALSE(Keys.Checked(KeyId::btCalRTIsol2D));

  // Scalar mixer: every reflection, both thrus and one port's power pair.
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 2; ++f) d.SMCOpenData[p][f] = d.SMCShortData[p][f] = d.SMCLoadData[p][f] = point;
  }
  d.SMCThruTransData[0][0] = d.SMCThruTransData[0][1] = point;
  // Two power readings are present, but they are halves of different pairs: the first index is the
  // port and the second the frequency. Apply opens only when [1][1] completes the pair of port 2.
  d.SMCPowerData[0][0] = {1e-3};
  d.SMCPowerData[1][0] = {1e-3};
  Sync();
  EXPECT_FALSE(Keys.Enabled(KeyId::btScalarMixerApply));
  EXPECT_TRUE(Keys.Enabled(KeyId::btScalarMixerCancel));
  d.SMCPowerData[1][1] = {1e-3};
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btScalarMixerApply));
  EXPECT_TRUE(Keys.Checked(KeyId::btSMCPowerP2F2));
}

// A user kit made of an open, a short and a thru, each at both ports.
TCalKit& MakeKitWithoutLoad(TCalKitsDM& kits, int index) {
  TCalKit& kit = *kits.GetKit(index);
  // Deletion works on the selected standard, so the first one is selected anew before each
  // deletion until the kit is empty.
  while (kit.GetStdCount() > 0) {
    kit.SetSelectedStd(0);
    kit.DeleteSelectedStd();
  }
  for (TStdType type : {stOpen, stShort, stThru}) {
    TCalStd* s = kit.AddStd();
    s->SetStdType(type);
    s->SetLabel(type == stOpen ? "Open A" : type == stShort ? "Short A" : "Thru A");
    // Assignment also works on the selection, so the standard just added, which is the last, has
    // to be selected first. The argument 0 assigns it to both ports.
    kit.SetSelectedStd(kit.GetStdCount() - 1);
    kit.AssignSelectedStd(0);
  }
  // Leaves the open selected, so the keys that describe a standard show the open and not the thru
  // added last.
  kit.SetSelectedStd(0);
  return kit;
}

TEST_F(ActiveViewKeysTest, KitKeysShowTheActiveKitAndItsStandards) {
  TCalKitsDM& kits = *GetCalKitStore();
  kits.GetKit(2)->SetLabel("Lab kit");
  // Kit index 2 is the third kit: its key is btCalKit3, and the short text carries the number, "3.
  // Lab kit".
  kits.SetActiveKitIndex(2);
  Model->SyncCalKitKeys(nullptr);
  EXPECT_TRUE(Keys.Checked(KeyId::btCalKit3));
  EXPECT_EQ(Keys.ShortSubCaption(KeyId::btCalKit3), "3. Lab kit");
  EXPECT_EQ(Keys.SubCaption(KeyId::btCalKit3), "Lab kit");
  EXPECT_EQ(Keys.SubCaption(KeyId::btKitLabel), "Lab kit");

  TCalKit& kit = MakeKitWithoutLoad(kits, 7);
  // The key shows C1 in units of 1e-27, so 2.5e-27 reads as "2.5".
  kit.GetStd(0)->SetC1(2.5e-27);
  kits.SetActiveKitIndex(7);
  Model->SyncCalKitKeys(nullptr);
  // The kit has no load, so the load key of each procedure has to say so and be locked, whatever
  // correction it belongs to.
  for (KeyId key : {KeyId::btCalLoad1, KeyId::btCalLoad2, KeyId::btCalLoad3, KeyId::btCalLoad4, KeyId::btCalLoadP1,
                    KeyId::btCalLoadP2, KeyId::btSMCLoadP1F1, KeyId::btVMCLoad}) {
    EXPECT_EQ(Keys.SubCaption(key), "Not Def") << Index(key);
    EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  }
  // Three standards exist, so offsets 0 to 2 are enabled and lead to the edit page. The rest must
  // also lose their link, or they would still point to a page for a standard that does not exist.
  const int first = Index(KeyId::btCalStd1);
  for (int j = 0; j < TCalKit::MaxFileStds; ++j) {
    const auto key = static_cast<KeyId>(first + j);
    EXPECT_EQ(Keys.Enabled(key), j < 3) << j;
    EXPECT_EQ(Keys.Link(key), j < 3 ? PageId::bbEditStd : NoPage) << j;
  }
  EXPECT_EQ(Keys.SubCaption(KeyId::btCalStd1), "1. Open A");
  EXPECT_TRUE(Keys.Enabled(KeyId::btAddStd));
  EXPECT_TRUE(Keys.Enabled(KeyId::btRestoreKit));
  // The selected open: C1 in its scale, no inductance, no termination.
  EXPECT_EQ(Keys.SubCaption(KeyId::btStdC1), "2.5");
  EXPECT_TRUE(Keys.Enabled(KeyId::btStdC1));
  for (KeyId key : {KeyId::btStdL0, KeyId::btStdL1, KeyId::btStdL2, KeyId::btStdL3, KeyId::btArbImpedance}) {
    EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  }
  EXPECT_TRUE(Keys.Checked(KeyId::btStdOpen));
  EXPECT_TRUE(Keys.Checked(KeyId::btStdPort12));

  SetEnglish(false);
  // The kit keys are redone by their own sync, so it has to run again after the language changes.
  Model->SyncCalKitKeys(nullptr);
  EXPECT_EQ(Keys.SubCaption(KeyId::btCalLoad1), "Не опред.");
}

TEST_F(ActiveViewKeysTest, StandardKeysNeedTheInstrument) {
  // Before the instrument arrives: every standard key disabled, though the kit defines them.
  Model->SyncCalKitKeys(nullptr);
  for (KeyId key : {KeyId::btCalShort1, KeyId::btCalOpenP1, KeyId::btCalThru1, KeyId::btCalThru2D,
                    KeyId::btSMCShortP2F1, KeyId::btCalRTIsol1}) {
    EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  }
  // Locked is not the same as undefined: the key still names the kit's short, and only the missing
  // instrument keeps it disabled.
  EXPECT_NE(Keys.SubCaption(KeyId::btCalShort1), "Not Def");
  ASSERT_TRUE(PumpUntilReady());
  // There is no explicit sync here, so the instrument's arrival has to refresh the keys.
  EXPECT_TRUE(Keys.Enabled(KeyId::btCalShort1));
  EXPECT_TRUE(Keys.Enabled(KeyId::btCalRTIsol1));
  // This key depends on what the connected device reports, so the expectation is read from the
  // device and holds for either kind.
  EXPECT_EQ(Keys.Enabled(KeyId::btCalThru2D), Device->TwoPortCapable != 0);
  // The vector mixer's standards need a full reflection correction at its port.
  EXPECT_FALSE(Keys.Enabled(KeyId::btVMCShort));
}

TEST_F(ActiveViewKeysTest, TheSystemImpedanceReachesEveryRangeOnce) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  Model->SetChannelLayout(5);
  ASSERT_EQ(Model->ChannelCount, 3);
  // Impedance conversion is on in one channel only, so the count shows that a range reports
  // exactly one change whether it converts or not.
  Model->GetChannel(1)->Range->SetZConvEnabled(true);
  std::vector<int> changes(TMain::ViewCount, 0);
  // The loop runs to TMain::ViewCount, not ChannelCount, because the impedance has to reach the
  // ranges of channels outside the layout too.
  for (int i = 0; i < TMain::ViewCount; ++i) {
    TScanRange& range = *Model->GetChannel(i)->Range;
    // The handler is wrapped, not replaced: next takes the old one before the assignment, so the
    // program's own reaction still runs after the count.
    range.OnChangeFlags = [&changes, i, next = range.OnChangeFlags](TObject* sender, TRangeChangeFlags flags) {
      ++changes[static_cast<std::size_t>(i)];
      if (next) next(sender, flags);
    };
  }
  GetCalKitStore()->SetSystemZ0(75);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(changes[static_cast<std::size_t>(i)], 1) << i;
  EXPECT_EQ(Keys.SubCaption(KeyId::btSystemZ0), "75_@");
  std::fill(changes.begin(), changes.end(), 0);
  // The kit store also reports changes that have nothing to do with the impedance. A new label
  // must not disturb a single range.
  GetCalKitStore()->GetActiveKit()->SetLabel("Renamed");
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(changes[static_cast<std::size_t>(i)], 0) << i;
}

TEST_F(ActiveViewKeysTest, TheFrequencyOffsetLocksTheAnalysisAndMarksPortsOutOfRange) {
  TScanRange& r = Range();
  r.SetFOMState(true);
  // Pushes port 1 below zero: whatever the start frequency f is, f - (f + 1 MHz) gives -1 MHz,
  // which is out of range. Port 2 gets no offset and serves as the contrast.
  r.SetFOMOffset(0, -(r.GetStartFrequency() + 1e6));
  Sync();
  for (KeyId key : {KeyId::btTransform, KeyId::btGating, KeyId::btFixtureSim, KeyId::btConversion,
                    KeyId::btVectirMixerCal}) {
    EXPECT_FALSE(Keys.Enabled(key)) << Index(key);
  }
  for (MenuItemId item : {MenuItemId::miAnalysisTransform, MenuItemId::miAnalysisGating,
                          MenuItemId::miAnalysisFixtureSim, MenuItemId::miAnalysisConversion}) {
    EXPECT_FALSE(Keys.MenuItemEnabled(item)) << Index(item);
  }
  EXPECT_EQ(Keys.SubCaption(KeyId::btFOMStatus), "ON");
  const std::string start = Keys.SubCaption(KeyId::btFOMStart1);
  // Calling back() on an empty string is undefined, so the test stops here if the key shows
  // nothing.
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.back(), '*');
  EXPECT_NE(Keys.SubCaption(KeyId::btFOMStart2).back(), '*');
  // With the offset off, the locked keys and menu items have to open again on the next sync.
  r.SetFOMState(false);
  Sync();
  EXPECT_TRUE(Keys.Enabled(KeyId::btTransform));
  EXPECT_TRUE(Keys.MenuItemEnabled(MenuItemId::miAnalysisConversion));
}

// A load into one table refills that table's editor once the loop turns, however many
// values notify, and no other editor: every editor is shown here, which the panel never
// does, so that a refill of the wrong one would show.
TEST_F(ActiveViewKeysTest, ALoadedTableIsShownOnceHoweverManyValuesNotify) {
  for (TFakeBottomPanelEditor* editor : Editors()) editor->Shown = true;
  Sync();
  TTempDir dir;
  const std::string file = (dir.Root / "loss.lss").string();
  TLossCompen& loss = *Data().LossCompen[0];
  TLimitLine& limit = *ActTrace().LimitLine;
  constexpr int Rows = 4000;
  // Shows and Count are functions because they are read again after the load, when a stored number
  // would be out of date.
  struct TCase {
    const char* Name;
    std::function<void()> Load;
    std::function<std::size_t()> Shows;
    std::function<int()> Count;
  };
  const TCase cases[] = {
      {"loss file",
       [&] {
         TDoubles hz, db;
         for (int i = 0; i < Rows; ++i) {
           hz.push_back(1e6 + i);
           db.push_back(0.001 * i);
         }
         loss.Assign(std::move(hz), std::move(db));
         // Saving, clearing and loading happen in the same loop turn, so the changes from all of
         // them have to merge into a single refill.
         loss.SaveToFile(file);
         loss.ClearTable();
         loss.LoadFromFile(file);
       },
       [&] { return LossEdit.Shows.size(); }, [&] { return loss.Count(); }},
      {"limit rows",
       [&] {
         for (int i = 0; i < Rows; ++i) {
           // Each row takes two steps, an insertion and an edit, so the 4000 rows make thousands
           // of separate changes in one turn.
           limit.InsertSegment(i);
           limit.SetResponseBeg(i, i);
         }
       },
       [&] { return LimitEdit.Shows.size(); }, [&] { return limit.Count(); }},
  };
  for (const TCase& k : cases) {
    // The condition is never true and the time is 0, so the loop handles what is due now and
    // returns. This clears refills left by earlier work before the counts are taken.
    Loop.pumpUntil([] { return false; }, 0);
    const std::size_t before = k.Shows();
    const std::size_t all = AllShows();
    k.Load();
    // Checks that the load really filled the table; otherwise a single refill would prove nothing.
    ASSERT_EQ(k.Count(), Rows) << k.Name;
    // Thousands of notices, nothing refilled yet; one refill when the loop turns.
    EXPECT_EQ(k.Shows(), before) << k.Name;
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(k.Shows(), before + 1) << k.Name;
    // A further turn shows that the refill does not queue another one.
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(k.Shows(), before + 1) << k.Name;
    // The sum over all four editors grows by one as well, so no other editor was refilled.
    EXPECT_EQ(AllShows(), all + 1) << k.Name;
  }
  // The loss editor is handed the channel's calibration data and the limit editor the trace, not
  // the tables themselves.
  EXPECT_EQ(LossEdit.Shows.back(), &Data());
  EXPECT_EQ(LimitEdit.Shows.back(), &ActTrace());
}

// Every value a load changes still notifies, but the window lays out and syncs its keys
// once when the loop turns, the editor showing the table in that same turn; a load that
// changes nothing visible costs nothing.
TEST_F(ActiveViewKeysTest, ALoadCostsOneLayoutAndOneKeySyncPerLoopTurn) {
  for (TFakeBottomPanelEditor* editor : Editors()) editor->Shown = true;
  Sync();
  TTempDir dir;
  TView& view = *Model->Views[static_cast<std::size_t>(Model->ActiveViewIndex)];
  TFakeChannelWindow& window = Window(Model->ActiveViewIndex);
  int keySyncs = 0;
  const auto sync = view.OnChange;
  // Counts the key syncs of the active view and still calls the original handler, so the keys and
  // editors behave as in the program.
  view.OnChange = [&keySyncs, sync](TObject* sender) {
    ++keySyncs;
    if (sync) sync(sender);
  };
  // Takes the loss table of the port selected for power calibration, whose reload is expected to
  // refill the editor.
  TLossCompen& loss = *Data().LossCompen[Data().PowerCalPort];
  TLimitLine& limit = *ActTrace().LimitLine;
  TRippleLimit& ripple = *ActTrace().RippleLimit;
  constexpr int Rows = 3000;
  TDoubles hz, db;
  for (int i = 0; i < Rows; ++i) {
    hz.push_back(1e6 + 1e3 * i);
    db.push_back(0.001 * i);
    limit.InsertSegment(i);
    // The response runs from -1 down to -7 and repeats, so neighbouring rows differ and a row read
    // back in the wrong place is not hidden by equal values.
    limit.SetResponseBeg(i, -1.0 - i % 7);
  }
  loss.Assign(std::move(hz), std::move(db));
  // The ripple table has no rows to save, so its Save writes a ready-made file with a helper; the
  // other two save the rows filled in above.
  struct TCase {
    const char* Name;
    std::string File;
    std::function<void(const std::string&)> Save, Load;
    std::function<void()> Clear;
    std::function<std::size_t()> Shows;
  };
  const TCase cases[] = {
      {"loss", dir.Path("t.lss"), [&](const std::string& f) { loss.SaveToFile(f); },
       [&](const std::string& f) { loss.LoadFromFile(f); }, [&] { loss.ClearTable(); },
       [&] { return LossEdit.Shows.size(); }},
      {"limit", dir.Path("t.lim"), [&](const std::string& f) { limit.SaveToFile(f); },
       [&](const std::string& f) { limit.LoadFromFile(f); }, [&] { limit.Clear(); },
       [&] { return LimitEdit.Shows.size(); }},
      {"ripple", dir.Path("t.rlm"), [&](const std::string& f) { WriteRippleFile(f, Rows); },
       [&](const std::string& f) { ripple.LoadFromFile(f); }, [&] { ripple.Clear(); },
       [&] { return RippleEdit.Shows.size(); }},
  };
  const auto turn = [this] { Loop.pumpUntil([] { return false; }, 0); };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Save(k.File);
    // Clearing is a visible change too. The turn after it lets its layout, key sync and refill
    // pass, so the baselines below belong to the load alone.
    k.Clear();
    turn();
    const int layouts = window.Layouts;
    const int syncs = keySyncs;
    const std::size_t shows = k.Shows();
    const std::size_t all = AllShows();
    k.Load(k.File);
    // The load is one step: nothing of the window ran during it.
    EXPECT_EQ(window.Layouts, layouts);
    EXPECT_EQ(keySyncs, syncs);
    turn();
    // The layout, the key sync and the refill all have to happen in this one turn; a refill put
    // off to the next would fail here.
    EXPECT_EQ(window.Layouts, layouts + 1);
    EXPECT_EQ(keySyncs, syncs + 1);
    EXPECT_EQ(k.Shows(), shows + 1);
    EXPECT_EQ(AllShows(), all + 1);
    turn();
    // The same file again changes no value, so nothing is redone.
    k.Load(k.File);
    turn();
    EXPECT_EQ(window.Layouts, layouts + 1);
    EXPECT_EQ(keySyncs, syncs + 1);
    EXPECT_EQ(k.Shows(), shows + 1);
  }
  // Each file was loaded twice, so 3000 rows and not 6000 also show that a load replaces the table
  // and does not append to it.
  EXPECT_EQ(loss.Count(), Rows);
  EXPECT_EQ(limit.Count(), Rows);
  EXPECT_EQ(ripple.Count(), Rows);
  // The counting handler refers to a local of this test, so the original has to be back before the
  // test ends and the fixture is torn down.
  view.OnChange = sync;
}

TEST_F(ActiveViewKeysTest, TheEditorsShowTheActiveTablesAndTheirClicksEnableDelete) {
  Sync();
  ASSERT_FALSE(LimitEdit.Shows.empty());
  EXPECT_EQ(LimitEdit.Shows.back(), &ActTrace());
  EXPECT_EQ(RippleEdit.Shows.back(), &ActTrace());
  EXPECT_EQ(LossEdit.Shows.back(), &Data());
  // The segment editor is given the range as its TStimulusRange base, so the comparison uses the
  // address of that part.
  EXPECT_EQ(SegmEdit.Shows.back(), static_cast<TStimulusRange*>(&Range()));

  TLimitLine& limit = *ActTrace().LimitLine;
  for (int i = 0; i < 3; ++i) limit.InsertSegment(i);
  ASSERT_EQ(limit.Count(), 3);
  // Rows count from 0: with three segments, row 2 is the last one and can be deleted, while row 3
  // below lies just past the end.
  LimitEdit.Click(2, 1);
  EXPECT_TRUE(Keys.Enabled(KeyId::btLimitDelete));
  LimitEdit.Click(3, 1);
  EXPECT_FALSE(Keys.Enabled(KeyId::btLimitDelete));
  // The ripple table is empty, so even row 0 does not exist and Delete stays locked.
  RippleEdit.Click(0, 0);
  EXPECT_FALSE(Keys.Enabled(KeyId::btRippleLimitDelete));
  TLossCompen& loss = *Data().LossCompen[0];
  // One point is enough to make row 0 valid for the click that follows.
  loss.InsertPoint(0);
  LossEdit.Click(0, 1);
  EXPECT_TRUE(Keys.Enabled(KeyId::btLossCompenDelete));

  // The editors belong to the fixture and outlive this call, so the model has to take its handlers
  // back; a later click would otherwise run into a model that has shut down.
  Model->Shutdown();
  EXPECT_FALSE(LimitEdit.OnSelect);
  EXPECT_FALSE(RippleEdit.OnSelect);
  EXPECT_FALSE(LossEdit.OnCellSelect);
}

}  // namespace
