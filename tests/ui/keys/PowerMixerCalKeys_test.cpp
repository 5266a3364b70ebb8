// The power, receiver, loss-table and mixer calibration keys on the main window's model:
// which calibrator step each key starts with which arguments, which port's correction
// "Correction" switches, what the scalar-mixer cancel page clears, and the loss table's
// edits through the bottom panel's loss editor.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/keys/PowerMixerCalKeys.h"

namespace {

// Drives the calibration keys through the key bindings and reads off what each click leaves
// behind. A recording calibrator turns its calls into short strings, so a test can compare a whole
// sequence of steps and arguments at once. The fixture hooks that recorder into the key context
// and the fake loss editor and panel into the model after the base setup, and detaches the two
// model pointers before the base teardown. Tests then check one of three things: the recorded
// calls, the calibration data of the active channel, or the topmost soft-key page.
class TRecordingCalibrator : public IKeyCalibrator {
 public:
  // One line per call: the step and its arguments.
  std::vector<std::string> Calls;
  // Runs parallel to Calls: Record appends to both, so entry i here is the channel of call i.
  // Clear the two together, or the indexes drift apart.
  std::vector<TChannel*> Channels;

  // The two flags become suffixes, so a missing word means false. An open on port index 1 with
  // frequency index -1 and the vector flag reads "standard 0 1 -1 vector". The standard and port
  // are bytes, which std::to_string prints as digits because they promote to int.
  void MeasureStandard(TChannel* channel, std::uint8_t standard, std::uint8_t port, int mixerFreqIndex,
                       bool scalarMixer, bool vectorMixer) override {
    Record(channel, "standard " + std::to_string(standard) + " " + std::to_string(port) + " " +
                        std::to_string(mixerFreqIndex) + (scalarMixer ? " scalar" : "") +
                        (vectorMixer ? " vector" : ""));
  }
  // The calibration type and the byte argument are left out of the text, so a test can see that
  // the step ran but not with which arguments.
  void ApplyCalibration(TChannel* channel, TCalType, std::uint8_t) override { Record(channel, "apply"); }
  void RunPowerCal(TChannel* channel) override { Record(channel, "power cal"); }
  void MeasureReceiverCal(TChannel* channel, int receiverPort, int sourcePort) override {
    Record(channel, "receiver " + std::to_string(receiverPort) + " " + std::to_string(sourcePort));
  }
  void MeasureMixerPower(TChannel* channel, int port, int freqIndex) override {
    Record(channel, "mixer power " + std::to_string(port) + " " + std::to_string(freqIndex));
  }
  void ApplyScalarMixerCal(TChannel* channel) override { Record(channel, "apply scalar mixer"); }
  void SaveMixerS2P(TChannel* channel, const std::string& fileName) override { Record(channel, "save " + fileName); }

 private:
  void Record(TChannel* channel, const std::string& call) {
    Calls.push_back(call);
    Channels.push_back(channel);
  }
};

class PowerMixerCalKeysTest : public KeysTest {
 protected:
  // The base setup goes first because the lines after it write through Context and Model.
  void SetUp() override {
    KeysTest::SetUp();
    Context->Calibrator = &Calibrator;
    Model->LossCompenEdit1 = &LossEdit;
    Model->Cellar = &Cellar;
  }
  // The model holds raw pointers to members of this fixture, so they are cleared before the base
  // teardown starts taking the model apart.
  void TearDown() override {
    Model->LossCompenEdit1 = nullptr;
    Model->Cellar = nullptr;
    KeysTest::TearDown();
  }
  // Looks up the active channel's data anew on each call, so the result follows SetActiveView. A
  // reference kept from it stays with the channel it was taken from.
  TCalData& Data() { return *Model->ActiveCalData(); }
  TLossCompen& Losses(int port) { return *Data().LossCompen[port]; }
  // One click as the operator's key runs it.
  void Press(KeyId key) { RunKeyAction([&] { Bindings.Click(*Context, key); }); }

  TRecordingCalibrator Calibrator;
  TFakeLossCompenEdit LossEdit;
  TFakeCellar Cellar;
};

// The expected text spells out the key's name: P1 and P2 give port index 0 and 1, F1 and F2 give
// frequency index 0 and 1, and open, short, load and thru are standards 0 to 3. The thru belongs
// to no single port and passes 2, as in "standard 3 2 1 scalar" for its second frequency.
TEST_F(PowerMixerCalKeysTest, EveryScalarMixerKeyMakesItsOwnCall) {
  const struct {
    KeyId Key;
    const char* Call;
  } rows[] = {
      {KeyId::btSMCOpenP1F1, "standard 0 0 0 scalar"},  {KeyId::btSMCOpenP1F2, "standard 0 0 1 scalar"},
      {KeyId::btSMCOpenP2F1, "standard 0 1 0 scalar"},  {KeyId::btSMCOpenP2F2, "standard 0 1 1 scalar"},
      {KeyId::btSMCShortP1F1, "standard 1 0 0 scalar"}, {KeyId::btSMCShortP1F2, "standard 1 0 1 scalar"},
      {KeyId::btSMCShortP2F1, "standard 1 1 0 scalar"}, {KeyId::btSMCShortP2F2, "standard 1 1 1 scalar"},
      {KeyId::btSMCLoadP1F1, "standard 2 0 0 scalar"},  {KeyId::btSMCLoadP1F2, "standard 2 0 1 scalar"},
      {KeyId::btSMCLoadP2F1, "standard 2 1 0 scalar"},  {KeyId::btSMCLoadP2F2, "standard 2 1 1 scalar"},
      {KeyId::btSMCThruF1, "standard 3 2 0 scalar"},    {KeyId::btSMCThruF2, "standard 3 2 1 scalar"},
      {KeyId::btSMCPowerP1F1, "mixer power 0 0"},       {KeyId::btSMCPowerP1F2, "mixer power 0 1"},
      {KeyId::btSMCPowerP2F1, "mixer power 1 0"},       {KeyId::btSMCPowerP2F2, "mixer power 1 1"},
      {KeyId::btScalarMixerApply, "apply scalar mixer"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    // Starting from empty lists lets the comparison with a one-element vector catch an extra call
    // as well as a missing one.
    Calibrator.Calls.clear();
    Calibrator.Channels.clear();
    Click(r.Key);
    EXPECT_EQ(Calibrator.Calls, std::vector<std::string>{r.Call});
    // Stops the test here if the count is off, since the next line indexes the first element.
    ASSERT_EQ(Calibrator.Channels.size(), 1u);
    EXPECT_EQ(Calibrator.Channels[0], Model->ActiveChannel());
  }
}

TEST_F(PowerMixerCalKeysTest, VectorMixerStandardsGoToTheSelectedPortAndSweepsToTheirPorts) {
  // The expected ports below count from this start: the first port click selects 1 for the open
  // and the short, the second goes back to 0 for the load.
  ASSERT_EQ(Data().VMCPort, 0);
  Click(KeyId::btVMCPort);
  Click(KeyId::btVMCOpen);
  Click(KeyId::btVMCShort);
  Click(KeyId::btVMCPort);
  Click(KeyId::btVMCLoad);
  // The two ports are set to different values so that swapped arguments would show: "receiver 1 0"
  // has the receiver port first.
  Data().SetRcvCalPort(1);
  Data().SetRcvSourcePort(0);
  Click(KeyId::btRcvCalSweep);
  Click(KeyId::btPowerCal);
  EXPECT_EQ(Calibrator.Calls, (std::vector<std::string>{"standard 0 1 -1 vector", "standard 1 1 -1 vector",
                                                        "standard 2 0 -1 vector", "receiver 1 0", "power cal"}));
}

TEST_F(PowerMixerCalKeysTest, SelectPortKeysAlternateBetweenThePorts) {
  const struct {
    KeyId Key;
    // A pointer to member lets one loop read whichever field the row's key is meant to change.
    int TCalData::*Port;
  } rows[] = {
      {KeyId::btPowerCalPort, &TCalData::PowerCalPort},
      {KeyId::btRcvCalPort, &TCalData::RcvCalPort},
      {KeyId::btVMCPort, &TCalData::VMCPort},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
      Click(r.Key);
      seen.push_back(Data().*r.Port);
    }
    // From port 1: 2, 1, 2 as the operator counts.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
  }
  // The source port starts on port 2.
  Click(KeyId::btRcvSourcePort);
  EXPECT_EQ(Data().RcvSourcePort, 0);
  Click(KeyId::btRcvSourcePort);
  EXPECT_EQ(Data().RcvSourcePort, 1);
}

TEST_F(PowerMixerCalKeysTest, CorrectionSwitchesOnlyTheSelectedPort) {
  TScanRange& range = *Model->ActiveScanRange();
  // Both ports start switched on, so turning off port 1 leaves a visible difference between the
  // selected port and the other one.
  range.SetPowerCorrEnabled(0, true);
  range.SetPowerCorrEnabled(1, true);
  Data().SetPowerCalPort(1);
  Click(KeyId::btPowerCorrection);
  EXPECT_TRUE(range.GetPowerCorrEnabled(0));
  EXPECT_FALSE(range.GetPowerCorrEnabled(1));
  Click(KeyId::btPowerCorrection);
  EXPECT_TRUE(range.GetPowerCorrEnabled(1));

  // Receiver correction is not set up beforehand: both ports are expected to start off, so one
  // click turns on port 0 and leaves port 1 as it was.
  Data().SetRcvCalPort(0);
  Click(KeyId::btRcvCalCorrection);
  EXPECT_TRUE(range.GetRcvCorrEnabled(0));
  EXPECT_FALSE(range.GetRcvCorrEnabled(1));
}

TEST_F(PowerMixerCalKeysTest, ScalarMixerCancelClearsTheActiveChannelOnly) {
  Model->SetChannelLayout(2);
  ASSERT_EQ(Model->ChannelCount, 2);
  // Fills both channels with three-point data. Data() is read after SetActiveView, so each pass
  // writes to a different channel.
  for (int v = 0; v < 2; ++v) {
    Model->SetActiveView(v);
    TCalData& data = Data();
    for (int p = 0; p < 2; ++p) {
      for (int f = 0; f < 2; ++f) {
        data.SMCOpenData[p][f] = TComplexes(3, TComplex(0.5, 0));
        data.SMCPowerData[p][f] = TDoubles(3, 1e-3);
      }
    }
  }
  Model->SetActiveView(1);
  Click(KeyId::btSMCCancelOK);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbScalarMixerCal);
  EXPECT_TRUE(Data().SMCOpenData[1][1].empty());
  EXPECT_TRUE(Data().SMCPowerData[0][0].empty());
  // Going back to the first view makes Data() return the channel that was not active at the click,
  // whose three points must still be there.
  Model->SetActiveView(0);
  EXPECT_EQ(Data().SMCOpenData[1][1].size(), 3u);
  EXPECT_EQ(Data().SMCPowerData[0][0].size(), 3u);
}

TEST_F(PowerMixerCalKeysTest, IFRadiosSetTheRelationAndGoBack) {
  for (KeyId key : {KeyId::btVMC_LO_Minus_RF, KeyId::btVMC_RF_Minus_LO, KeyId::btVMC_RF_Plus_LO}) {
    SCOPED_TRACE(KeyInfo(key).Name);
    // Set again in each pass because the click leaves this page; without it the later keys would
    // start from the page the first one returned to.
    Keys.SetTopmost(PageId::bbVMC_IF_Frequency, true);
    Click(key);
    // The relation a key stores is the tag the context holds for it, so the expectation follows
    // the tag table instead of repeating numbers.
    EXPECT_EQ(Data().VMCIFFrequency, Context->TagOf(key));
    EXPECT_EQ(Keys.TopmostPage(), PageId::bbMixerCharacterization);
  }
  const bool option = Data().VMCSetupOption;
  Click(KeyId::btVMCSetupOption);
  EXPECT_EQ(Data().VMCSetupOption, !option);
  Bindings.SetValue(*Context, KeyId::btVMC_LO_Frequency, 1.5e9);
  // Compares the getter with the stored field and not with 1.5e9, so it pins that the two agree,
  // not which number was stored.
  EXPECT_DOUBLE_EQ(Bindings.GetValue(*Context, KeyId::btVMC_LO_Frequency), Data().VMCLOFrequency);
  EXPECT_EQ(Bindings.Of(KeyId::btVMC_LO_Frequency).Value.Increment, nullptr);
}

TEST_F(PowerMixerCalKeysTest, LossKeysEditThePowerCalPortsTableAtTheEditorsRow) {
  Data().SetPowerCalPort(1);
  TLossCompen& table = Losses(1);
  ASSERT_TRUE(table.IsEmpty());
  Click(KeyId::btLossCompenAdd);  // the first point of an empty table
  ASSERT_EQ(table.Count(), 1);
  // A loss of 1.5 marks the first point. After the next add at row 0 the mark is still at index 0
  // and the new point, with loss 0, is at index 1, which shows that a point is inserted after the
  // cursor's row.
  table.SetLoss(0, 1.5);
  LossEdit.Row = 0;
  Click(KeyId::btLossCompenAdd);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_DOUBLE_EQ(table.GetLoss(0), 1.5);
  EXPECT_DOUBLE_EQ(table.GetLoss(1), 0.0);
  EXPECT_TRUE(LossEdit.Focused);

  // A cursor on no point changes nothing.
  for (int row : {-1, 2, 99}) {
    LossEdit.Row = row;
    Click(KeyId::btLossCompenAdd);
    Click(KeyId::btLossCompenDelete);
    EXPECT_EQ(table.Count(), 2);
  }
  // The adds above left the focus set, so it is cleared to prove that the delete sets it by
  // itself.
  LossEdit.Focused = false;
  LossEdit.Row = 0;
  Click(KeyId::btLossCompenDelete);
  ASSERT_EQ(table.Count(), 1);
  // The marked point with loss 1.5 was at row 0; the 0 left over shows that this row was the one
  // removed.
  EXPECT_DOUBLE_EQ(table.GetLoss(0), 0.0);
  EXPECT_TRUE(LossEdit.Focused);

  Click(KeyId::btLossCompen);
  EXPECT_TRUE(table.Enabled);
  EXPECT_FALSE(Losses(0).Enabled);
  EXPECT_TRUE(Losses(0).IsEmpty());

  Keys.SetTopmost(PageId::bbLossCompenClear, true);
  Click(KeyId::btLossCompenCancel);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLossCompenEdit);
  // The cancel key has already left the page, so it is brought up again before the confirming key
  // is tried.
  Keys.SetTopmost(PageId::bbLossCompenClear, true);
  Click(KeyId::btLossCompenClearOK);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLossCompenEdit);
}

// "Add" on a table that holds all it may says so and adds nothing; one point short, it adds.
TEST_F(PowerMixerCalKeysTest, AddStopsAtTheMostPointsATableHolds) {
  TLossCompen& table = Losses(0);
  // Starts one point below the limit. By the message checked below that is 99999 points: the first
  // add reaches 100000 in silence, the second changes nothing and reports.
  const auto points = static_cast<std::size_t>(TLossCompen::MaxStoredCount - 1);
  table.Assign(TDoubles(points, 1e6), TDoubles(points, 0.0));
  LossEdit.Row = 0;
  Click(KeyId::btLossCompenAdd);
  EXPECT_EQ(table.Count(), TLossCompen::MaxStoredCount);
  EXPECT_TRUE(Notifier.Messages.empty());
  Click(KeyId::btLossCompenAdd);
  EXPECT_EQ(table.Count(), TLossCompen::MaxStoredCount);
  EXPECT_EQ(Notifier.Messages, std::vector<std::string>{"The loss table holds 100000 points, the most it can hold"});
}

// Walks all four combinations of page and marker table. Hiding a page takes the loss editor away
// in each of them, while the panel itself stays up if the marker table still needs it.
TEST_F(PowerMixerCalKeysTest, LeavingTheLossPagesKeepsThePanelOnlyForTheMarkerTable) {
  for (PageId page : {PageId::bbLossCompenEdit, PageId::bbLossCompenClear}) {
    for (bool markerTable : {false, true}) {
      Cellar.MarkerTable = markerTable;
      LossEdit.Calls.clear();
      Bindings.Show(*Context, page);
      EXPECT_TRUE(Cellar.Shown);
      EXPECT_TRUE(LossEdit.Shown);
      EXPECT_TRUE(LossEdit.Focused);
      Bindings.Hide(*Context, page);
      EXPECT_FALSE(LossEdit.Shown);
      EXPECT_EQ(Cellar.Shown, markerTable);
    }
  }
}

TEST_F(PowerMixerCalKeysTest, CancelledImportKeepsTheTableAndFocusesTheGrid) {
  LossEdit.Row = 0;
  Click(KeyId::btLossCompenAdd);
  // Cleared because the add before it also moves the focus to the grid, which would hide whether
  // the cancelled import does so.
  LossEdit.Focused = false;
  Keys.SetTopmost(PageId::bbLossCompenEdit, true);
  Press(KeyId::btLossCompenLoad);  // the dialog answers Cancel
  EXPECT_EQ(Services.FileDialogs.Requests.size(), 1u);
  EXPECT_EQ(Losses(0).Count(), 1);
  EXPECT_TRUE(LossEdit.Focused);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLossCompenEdit);
}

TEST_F(PowerMixerCalKeysTest, MixerNetworkIsSavedForTheChannelActiveAfterTheDialog) {
  // The answer has to be in place before the press, since the key asks for the file name while it
  // runs.
  Services.FileDialogs.Answer = "/tmp/mixer.s2p";
  Press(KeyId::btVMCSave);
  EXPECT_EQ(Calibrator.Calls, std::vector<std::string>{"save /tmp/mixer.s2p"});
}

TEST_F(PowerMixerCalKeysTest, ScalarMixerCancelNoGoesBackAndKeepsTheData) {
  Data().SMCOpenData[0][0] = TComplexes(3, TComplex(0.5, 0));
  Keys.SetTopmost(PageId::bbSMCCancel, true);
  Click(KeyId::btSMCCancelNo);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbScalarMixerCal);
  EXPECT_EQ(Data().SMCOpenData[0][0].size(), 3u);
}

}  // namespace
