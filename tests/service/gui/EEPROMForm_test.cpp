// The EEPROM dialog and the backup window on the offscreen platform: the controls and
// captions, the model shown and edited through them, the test stopped by closing, and the
// backup window's look.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "service/EEPROMBackupWindow.h"
#include "service/EEPROMForm.h"
#include "tests/service/eeprom/EepromBench.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Checks that the EEPROM dialog and its model stay in step: input through the widgets reaches the
// model, and the model's OnChange handler brings the controls up to date. The bench is set up for
// row 3, whose stored record the dialog shows as soon as it is made. A button's click() returns
// only when its work is done, the memory test included, so results are read straight after it.
// Cases that must act or look during the memory test wrap OnChange instead. The backup window is
// tested without the bench.
class EEPROMFormGui : public EepromBenchTest {
 protected:
  EEPROMFormGui() : EepromBenchTest(3) {}
};

TEST_F(EEPROMFormGui, TheTabsHoldEveryControlWithItsCaption) {
  TEEPROMFrm form(nullptr, {});
  EXPECT_EQ(form.windowTitle(), "EEPROM");
  ASSERT_EQ(form.Tabs->count(), 3);
  EXPECT_EQ(form.Tabs->tabText(0), "Identification");
  EXPECT_EQ(form.Tabs->tabText(1), "Test");
  EXPECT_EQ(form.Tabs->tabText(2), "Backup");
  EXPECT_EQ(form.findChild<QGroupBox*>("rgModel")->title(), " Model  ");
  const char* captions[] = {"716.1", "716.2", "716.3", "928.1"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.Items[i]->text(), captions[i]);
  EXPECT_EQ(form.edSN1->maxLength(), 8);
  EXPECT_EQ(form.btWrite->text(), "Write");
  EXPECT_EQ(form.btStartTest->text(), "Start");
  EXPECT_EQ(form.Warning->text(), "Attention! Performing This Test will Erase All Factopy Calibration Data.");
  EXPECT_EQ(std::tuple(form.ProgressBar2->minimum(), form.ProgressBar2->maximum()), std::tuple(0, 100));
  EXPECT_EQ(form.btSaveBackup->text(), "Save...");
  EXPECT_EQ(form.btLoadBackup->text(), "Load...");
  EXPECT_EQ(form.Button1->text(), "Close");

  // Made: the record of row 3 (item "716.2") and its serial, the result "?".
  EXPECT_TRUE(form.Items[1]->isChecked());
  EXPECT_EQ(form.edSN1->text().toStdString(), Serial);
  EXPECT_EQ(form.lbLinearTest->text(), "?");

  // Esc closes it with the result 1, as "Close" does.
  form.show();
  SaveGrabForPeople(form.grab().toImage(), "eeprom_form_identification");
  form.Tabs->setCurrentIndex(1);
  SaveGrabForPeople(form.grab().toImage(), "eeprom_form_test");
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  // A QDialog left to handle Escape itself would end with 0 (Rejected), so 1 shows that the form's
  // own closing was used.
  EXPECT_EQ(form.result(), 1);
  EXPECT_EQ(form.Model.ModalResult, 1);
}

TEST_F(EEPROMFormGui, EditsReachTheModelAndTheWriteShowsWhatWasReadBack) {
  TEEPROMFrm form(nullptr, {});
  form.show();
  form.Items[3]->click();
  EXPECT_EQ(form.Model.Item, 3);
  // Without the selection the typed digits would be added to the loaded serial, within its limit
  // of eight characters, instead of replacing it.
  form.edSN1->selectAll();
  QTest::keyClicks(form.edSN1, "77");
  EXPECT_EQ(form.Model.Serial, "77");
  form.btWrite->click();
  // The edit shows the stored serial, not the typed one: "77" comes back filled with zeros to
  // eight digits.
  EXPECT_EQ(form.edSN1->text(), "00000077");
  // A second-model record selects no item.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(form.Items[i]->isChecked()) << i;
  // The -1 means no item is selected; it replaces the 3 chosen before the write.
  EXPECT_EQ(form.Model.Item, -1);
}

TEST_F(EEPROMFormGui, ClosingDuringTheTestStopsItAndTheRecordGoesBack) {
  TEEPROMFrm form(nullptr, {});
  form.show();
  const TBytes identity = StoredIdentity();
  // The form's own handler is kept and called first in the replacement; without it the label, the
  // bar and the button would no longer follow the model.
  const auto show = form.Model.OnChange;
  form.Model.OnChange = [&] {
    show();
    // The model goes on reporting changes after the close, so the visibility check keeps "Close"
    // from being clicked again.
    if (form.Model.TestPosition >= 10 && form.isVisible()) form.Button1->click();
  };
  form.btStartTest->click();
  EXPECT_FALSE(form.isVisible());
  // A test cut short still reads "Pass"; what tells it from a whole run is the progress, which
  // stays below 50.
  EXPECT_EQ(form.lbLinearTest->text(), "Pass");
  EXPECT_TRUE(form.btStartTest->isEnabled());
  EXPECT_LT(form.ProgressBar2->value(), 50);
  EXPECT_EQ(StoredIdentity(), identity);
}

TEST_F(EEPROMFormGui, TheWholeTestPassesAndShowsItsProgress) {
  TEEPROMFrm form(nullptr, {});
  form.show();
  // The button is enabled again by the time click() returns, so its state during the test has to
  // be collected at each change.
  std::vector<bool> startEnabled;
  const auto show = form.Model.OnChange;
  form.Model.OnChange = [&] {
    show();
    startEnabled.push_back(form.btStartTest->isEnabled());
  };
  form.btStartTest->click();
  EXPECT_EQ(form.lbLinearTest->text(), "Pass");
  EXPECT_EQ(form.ProgressBar2->value(), 100);
  EXPECT_NE(std::find(startEnabled.begin(), startEnabled.end(), false), startEnabled.end());
  EXPECT_TRUE(form.btStartTest->isEnabled());
}

TEST(EEPROMBackupWindowGui, FramelessOnTopVisibleAndCentredOnItsOwner) {
  QWidget owner;
  // The owner is placed before the window is made, because the window is expected to be centred
  // once its constructor returns. Here the owner's centre is (399, 299), as QRect halves 100 + 699
  // and 100 + 499 and rounds down; the tolerance of 1 allows for the same rounding in the window.
  owner.setGeometry(100, 100, 600, 400);
  owner.show();
  TEEPROM_Backup window(&owner);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.Label1->text(), "Back up System Calibration Data");
  EXPECT_EQ(window.Label1->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_NEAR(window.geometry().center().x(), owner.geometry().center().x(), 1);
  EXPECT_NEAR(window.geometry().center().y(), owner.geometry().center().y(), 1);
  window.SetLabel("Restoring Factory Calibration Data");
  window.SetPosition(42);
  EXPECT_EQ(window.Label1->text(), "Restoring Factory Calibration Data");
  EXPECT_EQ(window.ProgressBar1->value(), 42);
  EXPECT_EQ(std::tuple(window.ProgressBar1->minimum(), window.ProgressBar1->maximum()), std::tuple(0, 100));
}

}  // namespace
