// The adapter procedures in the whole program: the service form's entries switch the
// adapter mode and move the real title key of "Full 1-Port Cal" there and back.

#include <gtest/gtest.h>

#include "engine/sweep/ServiceSettings.h"
#include "service/model/Service.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

class AdapterProgramTest : public ProgramTest {};

TEST_F(AdapterProgramTest, TheEntriesMoveTheTitleKeyOfTheOnePortPage) {
  Start();
  ASSERT_TRUE(ServiceForm && Service && Main);
  ISoftKeys* keys = Main->SoftKeys();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->TitleLink(PageId::bbF1), PageId::bbCalibrate);

  ServiceForm->StartAdapterMeasure();
  EXPECT_TRUE(Service->AdapterMeasureMode);
  EXPECT_EQ(keys->TitleLink(PageId::bbF1), PageId::bbAdapterMeasure);
  keys->SetTopmost(PageId::bbF1, true);
  keys->Return(PageId::bbF1);
  EXPECT_EQ(keys->TopmostPage(), PageId::bbAdapterMeasure);

  ServiceForm->StopAdapterMeasure();
  EXPECT_FALSE(Service->AdapterMeasureMode);
  EXPECT_EQ(keys->TitleLink(PageId::bbF1), PageId::bbCalibrate);
}

}  // namespace
