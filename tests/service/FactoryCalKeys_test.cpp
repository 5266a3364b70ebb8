// The factory system calibration in the program's main window: its preparation sends the
// "Full 2-Port Cal" page's title key back to the service page, and "Save Cal" sends the
// "One Path 2-Port" page's title key to "Calibration" whatever the confirmation answered.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ranges/ScanRange.h"
#include "service/model/MainServiceHost.h"
#include "service/model/Service.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/ui/MainFixture.h"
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

}  // namespace
