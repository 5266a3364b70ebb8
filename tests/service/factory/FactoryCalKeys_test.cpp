// The factory system calibration in the program's main window: its preparation sends the
// "Full 2-Port Cal" page's title key back to the service page, and "Save Cal" sends the
// "One Path 2-Port" page's title key to "Calibration" whatever the confirmation answered.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/MainServiceHost.h"
#include "service/model/Service.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "traces/Channel.h"

namespace {

class FactoryCalKeysTest : public MainModelTest {
 protected:
  void SetUp() override {
    MainModelTest::SetUp();
    Frame.SoftKeys = &Keys;
    ASSERT_TRUE(PumpUntilReady());
    Host = std::make_unique<TMainServiceHost>(*Model, &Frame);
    Tools = std::make_unique<TService>(Host.get(), nullptr);
  }
  void TearDown() override {
    Tools.reset();
    Host.reset();
    MainModelTest::TearDown();
  }

  TScanRange& ActiveRange() { return *Host->ActiveChannel()->Range; }

  // Correction ranges of the given types on the active range's sweep; no entry, no range.
  void CalibrateAs(const std::array<std::optional<TCalType>, 4>& types) {
    TScanRange& range = ActiveRange();
    for (int k = 0; k < 4; ++k) {
      const std::optional<TCalType>& type = types[static_cast<std::size_t>(k)];
      range.SetCorrRange(k, type ? MakeOwned<TCorrRange>(*type, range.SweepView()) : TOwned<TCorrRange>());
    }
  }

  TFakeSoftKeys Keys;
  std::unique_ptr<TMainServiceHost> Host;
  std::unique_ptr<TService> Tools;
};

TEST_F(FactoryCalKeysTest, ThePreparationLeadsTheTwoPortPageBackToTheServicePage) {
  ASSERT_EQ(Keys.TitleLink(PageId::bbF2), PageId::bbCalibrate);
  Tools->FactoryF2Cal();
  EXPECT_EQ(Keys.TitleLink(PageId::bbF2), PageId::bbPortCal);
  EXPECT_EQ(Keys.TitleLink(PageId::bbER), PageId::bbCalibrate) << "the one-path page keeps its link";
  // Leaving the two-port page after measuring the standards lands on "System Calibration".
  Keys.SetTopmost(PageId::bbF2, true);
  Keys.Return(PageId::bbF2);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbPortCal);
  EXPECT_EQ(PageInfo(PageId::bbPortCal).Title, "System Calibration");
}

TEST_F(FactoryCalKeysTest, SaveCalLeadsTheOnePathPageToCalibrationWhateverTheAnswer) {
  Tools->FactoryF2Cal();
  const std::optional<TCalType> op = TCalType::OnePathTwoPort, none;
  using TBox = TRecordingNotifier::TExpectedBox;
  const TBox port1Ready{"Port 1 Calibration Ready\nWrite to EEPROM ?", TBoxButtons::OKCancel, BoxOK, ""};
  struct TCase {
    const char* Name;
    std::array<std::optional<TCalType>, 4> Types;
    std::vector<TBox> Boxes;
  };
  // The demo instrument keeps no EEPROM: a confirmed write finds no directory and fails,
  // yet the confirmation was true.
  const TCase cases[] = {
      {"no calibration", {none, none, none, none}, {{"Calibration Error!", TBoxButtons::OK, BoxOK, ""}}},
      {"cancelled", {op, op, none, none}, {{port1Ready.Text, TBoxButtons::OKCancel, BoxCancel, ""}}},
      {"confirmed", {op, op, none, none}, {port1Ready, {"EEPROM Write Error!", TBoxButtons::OK, BoxOK, ""}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Any other page stands in for the link before "Save Cal".
    Keys.SetTitleLink(PageId::bbER, PageId::bbMain);
    CalibrateAs(c.Types);
    for (const TBox& box : c.Boxes) Notifier.Expect(box);
    Tools->WritePortCal();
    Notifier.ExpectScriptDone();
    EXPECT_EQ(Keys.TitleLink(PageId::bbER), PageId::bbCalibration);
    EXPECT_EQ(PageInfo(PageId::bbCalibration).Title, "Calibration");
    EXPECT_EQ(Keys.TitleLink(PageId::bbF2), PageId::bbPortCal) << "the two-port page stays on the service page";
  }
}

TEST_F(FactoryCalKeysTest, WithoutSoftKeysThePreparationAndSaveCalLeaveThePagesAlone) {
  Frame.SoftKeys = nullptr;
  Tools->FactoryF2Cal();
  Notifier.Expect({"Calibration Error!", TBoxButtons::OK, BoxOK, ""});
  Tools->WritePortCal();
  EXPECT_EQ(Keys.TitleLink(PageId::bbF2), PageId::bbCalibrate);
  EXPECT_EQ(Keys.TitleLink(PageId::bbER), PageId::bbCalibrate);
}

// Measures the seven standards of the full two-port calibration on the active channel.
bool MeasureTwoPortStandards(TMain& model, const std::function<bool(const std::function<bool()>&)>& pump) {
  struct TStandard {
    std::uint8_t Standard, Port;
  };
  // Open, short and load at each port, the thru and the isolation both ways.
  const TStandard standards[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const TStandard& s : standards) {
    TCalibrator* calibrator = model.Calibrator.get();
    TChannel* channel = model.ActiveChannel();
    if (!calibrator || !channel) return false;
    calibrator->MeasureStandard(channel, s.Standard, s.Port, -1, false, false);
    if (!pump([&] { return model.Calibrator && model.Calibrator->State == 0; })) return false;
  }
  return true;
}

// "Save Cal" reopens the session even when the write failed (the demo keeps no EEPROM);
// the demo instrument must come back and sweep, however often.
TEST_F(FactoryCalKeysTest, SaveCalAfterACalibrationComesBackReadyOnTheDemoInstrument) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Tools->FactoryF2Cal();
    ActiveRange().SetIFBW(10e3);
    ASSERT_TRUE(MeasureTwoPortStandards(*Model, [this](const std::function<bool()>& c) { return PumpUntil(c); }));
    Model->Calibrator->ApplyCalibration(Host->ActiveChannel(), TCalType::FullTwoPort, 2);
    for (int k = 0; k < 4; ++k) EXPECT_NE(ActiveRange().CorrRange[static_cast<std::size_t>(k)].get(), nullptr);
    Notifier.Expect({"Port 1 and Port 2 Calibration Ready\nWrite to EEPROM ?", TBoxButtons::OKCancel, BoxOK, ""});
    Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, ""});
    Tools->WritePortCal();
    Notifier.ExpectScriptDone();
    EXPECT_NE(Model->Panel(TStatusPanel::Ready).Text, "Ready");
    ASSERT_TRUE(PumpUntilReady());
    TScanRange& range = ActiveRange();
    int sweeps = 0;
    const auto previous = range.OnSweepComplete;
    range.OnSweepComplete = [&sweeps, previous](TObject* sender) {
      ++sweeps;
      if (previous) previous(sender);
    };
    EXPECT_TRUE(PumpUntil([&] { return sweeps >= 1; }));
    range.OnSweepComplete = previous;
  }
}

}  // namespace
