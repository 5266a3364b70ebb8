// The calibration data inside a real channel built through the installed factory: what
// stimulus changes empty, what reaches the channel's window, the state round trip and the
// order in which a channel takes itself apart.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "calibration/CalData.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/IniFiles.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"

namespace {

class ChannelCalDataTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    InstallCalDataFactory();
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    View.Channel = Channel.get();
  }
  void TearDown() override { Channel.Reset(); }

  TCalData& Data() const { return CalDataOf(*Channel->CalData); }

  // Something in each kind of collected data, a user term, selections and a loss table.
  void FillEverything() {
    TCalData& d = Data();
    d.LoadData[0].assign(3, TComplex(0.1));
    d.ThruTransData[1].assign(3, TComplex(0.9));
    d.SMCPowerData[1][0].assign(3, 1e-3);
    d.VMCOpen[1].assign(3, TComplex(1.0));
    d.PowerCalReadings[1].assign(3, 2e-3);
    d.RcvCalReadings[0].assign(3, 0.5);
    d.CoefES[0].assign(3, TComplex(0.01));
    d.CoefEX[1].assign(3, TComplex(1e-4));
    d.SetPortRefl(1);
    d.SetPowerCalPort(1);
    d.LossCompen[1]->InsertPoint(0);
  }

  bool CollectedEmpty() const {
    const TCalData& d = Data();
    return d.LoadData[0].empty() && d.ThruTransData[1].empty() && d.SMCPowerData[1][0].empty() && d.VMCOpen[1].empty() &&
           d.PowerCalReadings[1].empty() && d.RcvCalReadings[0].empty();
  }

  void ExpectTermsSelectionsAndTablesKept() const {
    const TCalData& d = Data();
    EXPECT_EQ(d.CoefES[0].size(), 3u);
    EXPECT_EQ(d.CoefEX[1].size(), 3u);
    EXPECT_EQ(d.PortRefl, 1);
    EXPECT_EQ(d.PowerCalPort, 1);
    EXPECT_EQ(d.LossCompen[1]->Frequencies().size(), 1u);
  }

  TRecordingView View;
  TOwned<TChannel> Channel;
};

TEST_F(ChannelCalDataTest, StartFrequencyChangeEmptiesCollectedDataUnlessLocked) {
  struct Case {
    bool locked;
    bool emptied;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.locked ? "locked" : "unlocked");
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    TScanRange& range = *Channel->Range;
    // What a start change reports when there is nothing to clear.
    View.Layouts = 0;
    range.SetStartFrequency(range.FrequencyStart * 1.5);
    const int stimulusReports = View.Layouts;
    ASSERT_GE(stimulusReports, 1);

    FillEverything();
    Data().Locked = c.locked;
    View.Layouts = 0;
    range.SetStartFrequency(range.FrequencyStart * 1.5);
    EXPECT_EQ(CollectedEmpty(), c.emptied);
    ExpectTermsSelectionsAndTablesKept();
    // One more report from each clear that emptied something: the two-port, scalar-mixer,
    // vector-mixer, power and receiver data.
    EXPECT_EQ(View.Layouts, stimulusReports + (c.emptied ? 5 : 0));

    // Once the calibrator lets go, the next change empties what it kept.
    Data().Locked = false;
    range.SetStartFrequency(range.FrequencyStart * 1.5);
    EXPECT_TRUE(CollectedEmpty());
    ExpectTermsSelectionsAndTablesKept();
  }
}

TEST_F(ChannelCalDataTest, LossTableAndSelectionChangesReachTheWindowOnce) {
  View.Layouts = 0;
  Data().LossCompen[0]->InsertPoint(0);
  EXPECT_EQ(View.Layouts, 1);
  Data().LossCompen[0]->SetLoss(0, -1.5);
  EXPECT_EQ(View.Layouts, 2);
  Data().SetRcvSourcePort(0);
  EXPECT_EQ(View.Layouts, 3);
  Data().SetRcvSourcePort(-4);  // clamped to the port it already is
  EXPECT_EQ(View.Layouts, 3);
}

TEST_F(ChannelCalDataTest, StateWithBothLossTablesRoundTripsByteForByte) {
  TCalData& d = Data();
  d.SetPortTrans(1);
  d.SetVMCLOFrequency(1.23456789012e9);
  d.SetVMCSetupOption(false);
  d.SetRcvSourcePort(0);
  for (int port = 0; port < 2; ++port) {
    TLossCompen& table = *d.LossCompen[port];
    for (int i = 0; i < 3 + port; ++i) {
      table.InsertPoint(i);
      table.SetFrequency(i, 1e9 * (i + 1) + 1.5e8 * port);
      table.SetLoss(i, -0.1 * (i + 1) - 1e-9);
    }
  }
  d.LossCompen[0]->SetEnabled(true);
  // Collected data is never part of the state.
  d.OpenData[1].assign(2, TComplex(1.0));
  Channel->SetTraceCount(2);
  // Recalling measured data holds the sweep; held already, every save type compares.
  Channel->Range->SetTriggerMode(TTriggerMode::Hold);

  TTempDir dir;
  for (int saveType = 0; saveType <= 3; ++saveType) {
    SCOPED_TRACE("save type " + std::to_string(saveType));
    const auto saveInto = [&dir, saveType](TChannel& channel, const std::string& name) {
      TFastIni ini(dir.Path(name), TIniOpen::Replace);
      channel.SaveToIni(&ini, "Channel0", saveType);
      ini.UpdateFile();
      return ReadFileBytes(dir.Path(name)).value_or("");
    };
    const std::string first = saveInto(*Channel, "first.sta");
    EXPECT_NE(first.find("[Channel0\\LossCompen[0]]"), std::string::npos);
    EXPECT_NE(first.find("[Channel0\\LossCompen[1]]"), std::string::npos);
    EXPECT_NE(first.find("VMCSetupOption=0"), std::string::npos);

    TRecordingView freshView;
    TOwned<TChannel> fresh = MakeOwned<TChannel>(&freshView, Scanner.get());
    TFastIni stored(dir.Path("first.sta"));
    fresh->LoadFromIni(&stored, "Channel0", saveType);
    const TCalData& loaded = CalDataOf(*fresh->CalData);
    EXPECT_EQ(loaded.LossCompen[1]->Frequencies().size(), 4u);
    EXPECT_TRUE(loaded.OpenData[1].empty());
    EXPECT_FALSE(loaded.LossCompen[0]->Enabled);  // the switch is never stored
    EXPECT_EQ(saveInto(*fresh, "second.sta"), first);
  }
}

// The real data with a destructor that looks at the channel being taken apart.
class TWatchedCalData : public TCalData {
 public:
  ~TWatchedCalData() override {
    if (!Watched) return;
    RangeGone = Watched->Range == nullptr;
    TracesLeft = Watched->Count();
  }
  TChannel* Watched = nullptr;
  static inline bool RangeGone = false;
  static inline int TracesLeft = -1;
};

TEST_F(ChannelCalDataTest, ChannelFreesItsCalibrationDataAfterTheRangeAndBeforeTheTraces) {
  auto factory = std::make_unique<TCalDataFactory>();
  factory->Create = [] { return std::make_unique<TWatchedCalData>(); };
  TAppContext::Instance().Install(std::move(factory));
  TOwned<TChannel> channel = MakeOwned<TChannel>(&View, Scanner.get());
  channel->SetTraceCount(3);
  static_cast<TWatchedCalData&>(CalDataOf(*channel->CalData)).Watched = channel.get();
  channel.Reset();
  EXPECT_TRUE(TWatchedCalData::RangeGone);
  EXPECT_EQ(TWatchedCalData::TracesLeft, 3);
}

}  // namespace
