// The keys and panels that follow the settings modules, on the program's real soft-key
// tree and frame: registers, beeper, power meter, remote control, scanner, marker table,
// display sizes and colours, and the menu bar's display setting.

#include <gtest/gtest.h>

#include <QPalette>
#include <QToolButton>
#include <string>

#include "controls/Border.h"
#include "controls/KvzButton.h"
#include "core/Lang.h"
#include "display/MarkerTable.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "ui/MainForm.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"

namespace {

// Each test changes a settings module through the module's own setters, then reads the soft keys
// and panels. After StartReady() no test pumps the loop itself, so the checks hold only if an
// update has reached the keys and widgets by the time the setter returns.
class SettingsSyncTest : public ProgramTest {
 protected:
  // The program on the fake meter library, ready; its keys.
  void StartReady() {
    // The settings must be on disk before Start(). Both library entries name the same fake
    // library, so the tests can set up either type of power meter through Fake.
    WriteBytes(Dir.Path("settings.ini"), std::string("[Kvezo]\r\nDemoMode=Yes\r\nPowerSensorLibrary=") +
                                             FakeMeterPath + "\r\nVisaLibrary=" + FakeMeterPath + "\r\n");
    Start();
    // Form and Keys stay null until the start has traced "Ready", so a test calls StartReady()
    // before it touches either of them.
    ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
    Form = MainForm.get();
    Keys = Form->Keys();
  }
  // The language is looked up at the call, so the expected text follows a change of
  // Lang->UsesEnglish made inside a test.
  static std::string OnOff(bool on) { return on ? LangText("ON", "Вкл.") : LangText("OFF", "Откл."); }

  TFakeMeter Fake;
  // Form and Keys are borrowed from the running program; the fixture does not own them.
  TMainForm* Form = nullptr;
  ISoftKeys* Keys = nullptr;
};

TEST_F(SettingsSyncTest, RegistersBeeperAndRemoteControlKeysFollowTheirModules) {
  StartReady();
  // The two arrays run in parallel: index i is also the register number given to
  // ChannelStore->Store(), so 1 means the B keys in both.
  const KeyId save[] = {KeyId::btSaveChannelA, KeyId::btSaveChannelB, KeyId::btSaveChannelC, KeyId::btSaveChannelD};
  const KeyId recall[] = {KeyId::btRecallChannelA, KeyId::btRecallChannelB, KeyId::btRecallChannelC,
                          KeyId::btRecallChannelD};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Keys->Checked(save[i])) << i;
    EXPECT_FALSE(Keys->Enabled(recall[i])) << i;
  }
  // Storing in register 1 must check save key B and enable recall key B alone. Comparing with i ==
  // 1 also proves that A, C and D stayed as they were.
  ChannelStore->Store(1, Main->GetView(0), Main->SaveType);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Keys->Checked(save[i]), i == 1) << i;
    EXPECT_EQ(Keys->Enabled(recall[i]), i == 1) << i;
  }
  ChannelStore->ClearAll();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Keys->Checked(save[i])) << i;
    EXPECT_FALSE(Keys->Enabled(recall[i])) << i;
  }

  // Changing the language rewrites no caption by itself; the setter call that follows does. In the
  // second round the warning key must read "ON" instead of "Вкл." although only the completion
  // beeper was set, so one update has to refresh both captions.
  for (unsigned char english : {0, 1}) {
    SCOPED_TRACE(int{english});
    Lang->UsesEnglish = english;
    MiscSetup->SetBeepCompleteEnable(false);
    EXPECT_EQ(Keys->SubCaption(KeyId::btBeepComplete), OnOff(false));
    EXPECT_EQ(Keys->SubCaption(KeyId::btBeepWarning), OnOff(true));
    MiscSetup->SetBeepCompleteEnable(true);
    EXPECT_EQ(Keys->SubCaption(KeyId::btBeepComplete), OnOff(true));
  }

  // The loop above ends with English on, hence the plain "ON" and "OFF" expected from here.
  GPIB->SetGPIBAddress(5);
  EXPECT_EQ(Keys->SubCaption(KeyId::btGPIBAddress), "5");
  // The address key is locked while GPIB is on. Turning VXI-11 on switches GPIB off, which must
  // free the address key again without a separate call.
  GPIB->SetGPIBEnabled(true);
  EXPECT_FALSE(Keys->Enabled(KeyId::btGPIBAddress));
  EXPECT_EQ(Keys->SubCaption(KeyId::btGPIBEnabled), "ON");
  EXPECT_EQ(Keys->SubCaption(KeyId::btVXI11Enabled), "OFF");
  GPIB->SetVXI11Enabled(true);
  EXPECT_EQ(Keys->SubCaption(KeyId::btGPIBEnabled), "OFF");
  EXPECT_EQ(Keys->SubCaption(KeyId::btVXI11Enabled), "ON");
  EXPECT_TRUE(Keys->Enabled(KeyId::btGPIBAddress));
}

TEST_F(SettingsSyncTest, PowerMeterKeysFollowTheTypeTheConnectionAndTheState) {
  StartReady();
  Lang->UsesEnglish = 1;
  // The last two columns are the expected enabled states. The type key depends on the connection:
  // it is usable only while disconnected. The GPIB address and board keys depend on the type
  // alone, so for a connected TypeNrvs the type key is locked and both GPIB keys stay usable.
  const struct {
    std::uint8_t Type;
    bool Connect;
    bool TypeKey, GpibKeys;
  } cases[] = {
      {TPowerMeter::TypeNrpz, false, true, false},
      {TPowerMeter::TypeNrpz, true, false, false},
      {TPowerMeter::TypeNrvs, false, true, true},
      {TPowerMeter::TypeNrvs, true, false, true},
  };
  // The answers for both meter types are set once ahead of the loop, because Connect() has to
  // succeed with either type.
  Fake.SetInfo("NRP-Z51");
  Fake.SetReply("SP\n", "NRVS /V1\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.Type} << " " << c.Connect);
    // The type is changed while disconnected, since each earlier round ends with Disconnect().
    PowerMeter->SetPowerMeterType(c.Type);
    PowerMeter->SetGpibAddress(11);
    PowerMeter->SetGpibBoard(2);
    if (c.Connect) {
      ASSERT_TRUE(PowerMeter->Connect());
    }
    // Taken after the optional Connect(), so the captions are compared with the name in force at
    // that moment.
    const std::string name = PowerMeter->GetTypeName();
    EXPECT_EQ(Keys->Enabled(KeyId::btPowerMeterType), c.TypeKey);
    EXPECT_EQ(Keys->SubCaption(KeyId::btPowerMeterType), name);
    // The type's value doubles as the key's place on the type page, so it can be passed to
    // GetButton() directly.
    EXPECT_TRUE(Keys->Checked(Keys->GetButton(PageId::bbPowerMeterType, c.Type)));
    EXPECT_EQ(Keys->Enabled(KeyId::btPowerMeterGpibAddress), c.GpibKeys);
    EXPECT_EQ(Keys->Enabled(KeyId::btPowerMeterGpibBoard), c.GpibKeys);
    EXPECT_EQ(Keys->SubCaption(KeyId::btPowerMeterGpibAddress), "11");
    EXPECT_EQ(Keys->SubCaption(KeyId::btPowerMeterGpibBoard), "2");
    for (PageId page :
         {PageId::bbFactoryPwrCal, PageId::bbScalarMixerPower, PageId::bbPowerSensor, PageId::bbPowerCal}) {
      EXPECT_EQ(Keys->PageSubCaption(page), name);
    }
    // An empty state text means no panel at all. Visibility is checked twice, in the model held by
    // Main and on the widget held by Form, to catch a model change that never reaches the window.
    const std::string state = PowerMeter->GetStateText();
    EXPECT_EQ(Main->Panel(TStatusPanel::PowerSensor).Visible, !state.empty());
    EXPECT_EQ(Form->Panel(TStatusPanel::PowerSensor)->isVisible(), !state.empty());
    if (!state.empty()) {
      EXPECT_EQ(Form->Label(TStatusPanel::PowerSensor)->text().toStdString(), " Power Meter: " + state + " ");
    }
    PowerMeter->Disconnect();
  }

  // A failed zeroing leaves its state text in the warning colour, in both languages.
  PowerMeter->SetPowerMeterType(TPowerMeter::TypeNrpz);
  Fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", -1);
  EXPECT_FALSE(PowerMeter->Zero());
  const std::string state = PowerMeter->GetStateText();
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(Main->Panel(TStatusPanel::PowerSensor).Text, " Power Meter: " + state + " ");
  EXPECT_TRUE(Main->Panel(TStatusPanel::PowerSensor).Warning);
  EXPECT_TRUE(Form->Panel(TStatusPanel::PowerSensor)->isVisible());
  // Assigning the language updates nothing, so the sync is called by hand. Only the prefix is
  // expected in Russian: the state text was read earlier, in English mode, and must come through
  // unchanged.
  Lang->UsesEnglish = 0;
  Main->SyncPowerMeterKeys(nullptr);
  EXPECT_EQ(Main->Panel(TStatusPanel::PowerSensor).Text, "Изм.мощности: " + state + " ");
}

TEST_F(SettingsSyncTest, ScannerKeysShowTriggerReferenceAndOutput) {
  StartReady();
  // The program starts in Russian: the reference texts are fixed at the first run.
  const std::string external = Lang->Translate("External");
  const std::string internal = Lang->Translate("Internal");
  // Without a real translation the later comparison could not tell the kept Russian text from the
  // English one.
  ASSERT_NE(external, "External");
  Scanner->SetTriggerSource(TTriggerSource::Bus);
  EXPECT_TRUE(Keys->Checked(KeyId::btBus));
  EXPECT_FALSE(Keys->Checked(KeyId::btInternal));
  // The manual trigger key is usable only with the Manual source; Bus here and Internal below both
  // disable it.
  EXPECT_FALSE(Keys->Enabled(KeyId::btTriggerManual));
  Scanner->SetTriggerSource(TTriggerSource::Manual);
  EXPECT_TRUE(Keys->Checked(KeyId::btManual));
  EXPECT_TRUE(Keys->Enabled(KeyId::btTriggerManual));
  Scanner->SetTriggerSource(TTriggerSource::Internal);
  EXPECT_FALSE(Keys->Enabled(KeyId::btTriggerManual));

  // The switch to English must not reach the reference key, which keeps the Russian words taken
  // above, while the RF output key does follow it and reads "OFF" and "ON".
  Lang->UsesEnglish = 1;
  Scanner->SetReferenceSource(1);
  EXPECT_EQ(Keys->SubCaption(KeyId::btRefSource), external);
  EXPECT_TRUE(Form->Panel(TStatusPanel::ExtRef)->isVisible());
  Scanner->SetReferenceSource(0);
  EXPECT_EQ(Keys->SubCaption(KeyId::btRefSource), internal);
  EXPECT_FALSE(Form->Panel(TStatusPanel::ExtRef)->isVisible());

  // This panel works the other way round from the key: it is visible while the output is off and
  // hidden while it is on.
  Scanner->SetRFOut(0);
  EXPECT_EQ(Keys->SubCaption(KeyId::btRFOut), "OFF");
  EXPECT_TRUE(Form->Panel(TStatusPanel::RFOff)->isVisible());
  Scanner->SetRFOut(1);
  EXPECT_EQ(Keys->SubCaption(KeyId::btRFOut), "ON");
  EXPECT_FALSE(Form->Panel(TStatusPanel::RFOff)->isVisible());
  EXPECT_EQ(Form->Label(TStatusPanel::ScannerStatus)->text().toStdString(), Scanner->GetStateText());
}

TEST_F(SettingsSyncTest, TheMarkerTableKeepsTheBottomPanelOnlyWhileNeeded) {
  StartReady();
  TMarkerProperties& markers = *GetMarkerProperties();
  markers.SetStimulusPrecision(10);
  markers.SetResponsePrecision(7);
  EXPECT_EQ(Keys->SubCaption(KeyId::btStimulusPrecision), "10");
  EXPECT_EQ(Keys->SubCaption(KeyId::btResponsePrecision), "7");

  markers.SetMarkerTable(true);
  EXPECT_TRUE(Keys->Checked(KeyId::btMarkerTable));
  EXPECT_TRUE(Form->Cellar->isVisible());
  EXPECT_TRUE(Form->CellarSplitter->isVisible());
  EXPECT_TRUE(Form->MarkerTable->isVisible());
  // Has to be measured while the bottom panel is open, as the baseline for the last check of this
  // test.
  const int graphWithCellar = Form->plGraphArea->height();

  // Off while the segment editor is shown: the bottom panel stays for the editor.
  Main->SegmEdit1->SetShown(true);
  markers.SetMarkerTable(false);
  EXPECT_FALSE(Keys->Checked(KeyId::btMarkerTable));
  EXPECT_FALSE(Form->MarkerTable->isVisible());
  EXPECT_TRUE(Form->Cellar->isVisible());
  EXPECT_TRUE(Main->SegmEdit1->IsShown());

  // With no editor shown it goes, and the graph area takes its place.
  Main->SegmEdit1->SetShown(false);
  // The table is already off at this point, so it is turned on first to make the next line a real
  // change from on to off.
  markers.SetMarkerTable(true);
  markers.SetMarkerTable(false);
  EXPECT_FALSE(Form->Cellar->isVisible());
  EXPECT_FALSE(Form->CellarSplitter->isVisible());
  EXPECT_GT(Form->plGraphArea->height(), graphWithCellar);
}

TEST_F(SettingsSyncTest, DisplayKeysShowColoursAndSizeThePanels) {
  StartReady();
  TDisplayProperties& display = *DisplayProperties;
  display.SetGridColor(RGBColor(10, 20, 30));
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorGridR), "10");
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorGridG), "20");
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorGridB), "30");
  // A system colour shows its RGB value.
  display.SetMenuBarColor(clBtnFace);
  // The expected part is worked out with the same system colour conversion instead of a number
  // fixed here.
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorMenuBarR), std::to_string(GetRValue(face)));

  display.SetTraceStyle(2);
  EXPECT_TRUE(Keys->Checked(KeyId::btTraceStyleDot));
  display.SetMemWidth(3);
  EXPECT_EQ(Keys->SubCaption(KeyId::btMemWidth), "3");
  display.SetGraticuleStyle(2);
  EXPECT_TRUE(Keys->Checked(KeyId::btGraticuleAll));
  display.SetInvertColor(true);
  EXPECT_TRUE(Keys->Checked(KeyId::btInvertColor));

  // The active trace's colours.
  TChannel& channel = *Main->ActiveChannel();
  // Four traces make index 2 valid, and making it active matters because the colour keys show the
  // active trace's colours, not those of the trace last changed.
  channel.SetTraceCount(4);
  channel.SetActiveTrace(2);
  display.SetTraceColor(2, RGBColor(1, 2, 3));
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorTraceR), "1");
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorTraceG), "2");
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorTraceB), "3");
  // The test sets no memory colour, so the keys are compared with whatever the display settings
  // hold for trace 2.
  const TColor memory = display.MemColor[2];
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorMemR), std::to_string(GetRValue(memory)));
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorMemG), std::to_string(GetGValue(memory)));
  EXPECT_EQ(Keys->SubCaption(KeyId::btColorMemB), std::to_string(GetBValue(memory)));

  // Sizes: the soft-key panel, every key, the menu bar, the status bar, the graph font.
  display.SetBtnFontSize(12);
  EXPECT_EQ(Keys->SubCaption(KeyId::btBtnFontSize), "12");
  EXPECT_EQ(Form->SoftKeyBar->width(), 128);
  // ASSERT stops at the first key with a wrong font and prints its number, instead of reporting a
  // failure for each key.
  for (int k = 0; k < KeyCount; ++k) ASSERT_EQ(Form->Tree->Key(static_cast<KeyId>(k))->Font().Height, 12) << k;
  // Both bar heights expected here are the font size plus 8: 12 gives 20 for the menu bar, 13
  // gives 21 for the status bar.
  EXPECT_EQ(Form->tbMainMenu->height(), 20);
  display.SetStatusFontSize(13);
  EXPECT_EQ(Form->plStatus->height(), 21);
  EXPECT_EQ(Form->Label(TStatusPanel::Ready)->font().pixelSize(), 13);
  display.SetChanFontSize(12);
  // One setting has to reach both editors and the marker table, though this test has shown none of
  // them.
  EXPECT_EQ(Main->SegmEdit1->FontHeight(), 12);
  EXPECT_EQ(Main->LossCompenEdit1->FontHeight(), 12);
  EXPECT_EQ(Form->MarkerTable->GetFontHeight(), 12);
}

TEST_F(SettingsSyncTest, TheMenuBarSettingShowsTheBarAndMovesOnlyTheGraphArea) {
  StartReady();
  TDisplayProperties& display = *DisplayProperties;
  ASSERT_TRUE(display.MainMenu);
  EXPECT_TRUE(Form->tbMainMenu->isVisible());
  EXPECT_EQ(Keys->SubCaption(KeyId::btMainMenu), OnOff(true));
  // Measured while the bar is visible, since the later checks use it as the exact distance the
  // graph area gains.
  const int barHeight = Form->tbMainMenu->height();
  EXPECT_EQ(Form->plGraphArea->mapTo(Form->pnLeftFrame, QPoint(0, 0)).y(), barHeight);

  // A snapshot of the layout. The defaulted comparison covers every member, so one check can prove
  // that the whole look came back.
  struct TLook {
    QRect SoftKeys, Status, Graph, View0;
    PageId Topmost;
    bool operator==(const TLook&) const = default;
  };
  // The graph area is mapped to the form's coordinates, so its move can be seen there. The view's
  // rectangle is relative to its own parent, which is why only its height is compared later.
  const auto look = [this] {
    return TLook{Form->SoftKeyBar->geometry(), Form->plStatus->geometry(),
                 QRect(Form->plGraphArea->mapTo(Form, QPoint(0, 0)), Form->plGraphArea->size()),
                 Form->ViewWidgets[0]->geometry(), Keys->TopmostPage()};
  };
  const TLook shown = look();

  display.SetMainMenu(false);
  EXPECT_FALSE(Form->tbMainMenu->isVisible());
  EXPECT_EQ(Keys->SubCaption(KeyId::btMainMenu), OnOff(false));
  const TLook hidden = look();
  EXPECT_EQ(hidden.SoftKeys, shown.SoftKeys);
  EXPECT_EQ(hidden.Status, shown.Status);
  EXPECT_EQ(hidden.Topmost, shown.Topmost);
  // Only the top edge moves; the left, right and bottom edges stay. With a bar of 20 pixels, a top
  // of 20 and a height of 500 become 0 and 520.
  EXPECT_EQ(hidden.Graph, shown.Graph.adjusted(0, -barHeight, 0, 0));
  EXPECT_EQ(hidden.View0.height(), shown.View0.height() + barHeight);

  display.SetMainMenu(true);
  EXPECT_TRUE(look() == shown);

  // The bar's colours come from the display settings.
  display.SetMenuBarColor(RGBColor(200, 100, 50));
  display.SetMenuBarFontColor(RGBColor(0, 0, 255));
  // The three colour parts all differ, so red and blue exchanged on the way to the palette would
  // fail here.
  EXPECT_EQ(Form->tbMainMenu->palette().color(QPalette::Window), QColor(200, 100, 50));
  const QToolButton* button = Form->MenuBar->Button(static_cast<MenuTopId>(0));
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
}

}  // namespace
