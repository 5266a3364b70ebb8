// The active channel's and the kits' keys on the real tree: a checked radio key reports
// its text up to the key that opens its page, so the parents' sub-captions and the pages'
// titles follow the model without code of their own.

#include <gtest/gtest.h>

#include <string>

#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "core/Lang.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Trace.h"
#include "ui/MainForm.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

std::string Tr(const char* english) { return Lang->Translate(english); }

TEST_F(ProgramTest, AFormatChoiceReachesItsParentsAndARectangularOneClearsIt) {
  Start();
  ISoftKeys& keys = *MainForm->Keys();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TTrace& trace = *Main->ActiveTrace();

  trace.SetFormatType(TFormatType::PolarLin);
  const std::string lin = Tr("Lin / Phase");
  EXPECT_TRUE(keys.Checked(KeyId::btPolarLin));
  EXPECT_EQ(keys.PageSubCaption(PageId::bbPolar), lin);
  EXPECT_EQ(keys.SubCaption(KeyId::btPolar), lin);
  EXPECT_TRUE(keys.Checked(KeyId::btPolar));
  EXPECT_EQ(keys.SubCaption(KeyId::btFormat), Tr("Polar") + " " + lin);
  for (KeyId key : {KeyId::btDivisions, KeyId::btRefPosition, KeyId::btAutoRef, KeyId::btRefValue}) {
    EXPECT_FALSE(keys.Enabled(key)) << Index(key);
  }

  trace.SetFormatType(TFormatType::SWR);
  EXPECT_TRUE(keys.Checked(KeyId::btSWR));
  EXPECT_FALSE(keys.Checked(KeyId::btPolar));
  EXPECT_FALSE(keys.Checked(KeyId::btPolarLin));
  EXPECT_EQ(keys.SubCaption(KeyId::btFormat), Tr("SWR"));
  for (KeyId key : {KeyId::btDivisions, KeyId::btRefPosition, KeyId::btAutoRef, KeyId::btRefValue}) {
    EXPECT_TRUE(keys.Enabled(key)) << Index(key);
  }

  // A receiver of source port 2 checks its key and, above it, "Absolute".
  trace.SetParameter(MeasParam::A);
  trace.SetSPort(1);
  EXPECT_TRUE(keys.Checked(KeyId::btAbsA2));
  EXPECT_TRUE(keys.Checked(KeyId::btAbsolute));
  EXPECT_FALSE(keys.Checked(KeyId::btS11));
  EXPECT_EQ(keys.PageSubCaption(PageId::bbPowerSensorCancel), keys.SubCaption(KeyId::btMeas));
}

TEST_F(ProgramTest, TheActiveKitNamesTheProcedurePages) {
  Start();
  ISoftKeys& keys = *MainForm->Keys();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TCalKitsDM& kits = *GetCalKitStore();
  kits.GetKit(2)->SetLabel("Lab kit");
  kits.SetActiveKitIndex(2);
  EXPECT_TRUE(keys.Checked(KeyId::btCalKit3));
  EXPECT_EQ(keys.SubCaption(KeyId::btCalKit), "3. Lab kit");
  for (PageId page : {PageId::bbRS, PageId::bbRO, PageId::bbRT, PageId::bbF1, PageId::bbER, PageId::bbF2,
                      PageId::bbScalarMixerReflection1, PageId::bbScalarMixerReflection2,
                      PageId::bbScalarMixerTransmission}) {
    EXPECT_EQ(keys.PageSubCaption(page), "3. Lab kit") << Index(page);
  }
}

}  // namespace
