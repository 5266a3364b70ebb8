// The soft-key pages as widgets built from the catalogue: the tree walked by its links in
// each service mode, the title links, the sizing, and the program's main window driving
// them (start-up keys, segment table, remote state).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <set>
#include <vector>

#include "controls/AlignLayout.h"
#include "controls/KvzButton.h"
#include "controls/KvzEditButton.h"
#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "engine/link/Device.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/LayoutPicture.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/SoftKeyLookup.h"

namespace {

struct TreeOnPanel {
  explicit TreeOnPanel(TServiceMode mode, int fontSize = 11) {
    bar.resize(TMain::SoftKeyPanelWidth(fontSize), TMain::ClientHeight);
    layout = new AlignLayout(&bar);
    tree = std::make_unique<TSoftKeyTree>(&bar, layout, fontSize);
    for (const TKeyRemoval& removal : KeyRemovals) {
      if (!RemovalApplies(removal.When, mode)) continue;
      for (int n = 0; n < removal.Count; ++n) tree->RemoveLastButton(removal.Page);
    }
  }
  QWidget bar;
  AlignLayout* layout = nullptr;
  std::unique_ptr<TSoftKeyTree> tree;
};

// Pages reached from the root through the links of the keys each page still holds.
std::set<const TKvzButtonBar*> Walk(const TSoftKeyTree& tree) {
  std::set<const TKvzButtonBar*> seen{tree.Page(PageId::bbMain)};
  std::vector<const TKvzButtonBar*> todo{tree.Page(PageId::bbMain)};
  while (!todo.empty()) {
    const TKvzButtonBar* page = todo.back();
    todo.pop_back();
    for (const TKvzSpeedButton* key : page->Buttons) {
      if (key->Link() && seen.insert(key->Link()).second) todo.push_back(key->Link());
    }
  }
  return seen;
}

TEST(SoftKeyTree, WalkedByItsLinksReachesThePagesOfEachMode) {
  const struct {
    TServiceMode Mode;
    std::size_t Pages;
  } cases[] = {{TServiceMode::None, 141}, {TServiceMode::Reduced, 144}, {TServiceMode::Full, 148}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TreeOnPanel panel(c.Mode);
    const auto reached = Walk(*panel.tree);
    EXPECT_EQ(reached.size(), c.Pages);
    EXPECT_FALSE(reached.count(panel.tree->Page(PageId::bbNetworkSetup)));
    EXPECT_FALSE(reached.count(panel.tree->Page(PageId::bbRemoteState)));
    EXPECT_FALSE(reached.count(panel.tree->Page(PageId::bbDDSSweep)));
    EXPECT_EQ(reached.count(panel.tree->Page(PageId::bbService)), c.Mode != TServiceMode::None ? 1u : 0u);
    // The widgets answer as the table's lookups do.
    const TSoftKeyLookup lookup(c.Mode);
    for (PageId page : {PageId::bbSystem, PageId::bbService, PageId::bbFactoryPwrCal, PageId::bbMiscSetup}) {
      ASSERT_EQ(panel.tree->GetButtonCount(page), lookup.KeyCountOf(page));
      for (int n = 0; n < lookup.KeyCountOf(page); ++n) EXPECT_EQ(panel.tree->GetButton(page, n), lookup.KeyAt(page, n));
    }
    EXPECT_EQ(panel.tree->Visible(KeyId::btGFXSetup), false);
  }
}

TEST(SoftKeyTree, PagesAndKeysCarryTheCatalogue) {
  TreeOnPanel panel(TServiceMode::Full);
  TSoftKeyTree& tree = *panel.tree;
  int pagesOnBar = 0;
  for (int p = 0; p < PageCount; ++p) {
    const TKvzButtonBar* page = tree.Page(static_cast<PageId>(p));
    pagesOnBar += page->parentWidget() == &panel.bar;
    EXPECT_FALSE(page->Topmost());
  }
  EXPECT_EQ(pagesOnBar, 153);
  EXPECT_EQ(tree.Page(PageId::bbMain)->objectName(), "bbMain");
  EXPECT_EQ(tree.Key(KeyId::btPloarCpx)->Name(), "btPloarCpx");
  EXPECT_EQ(tree.PageCaption(PageId::bbTouchType), "Touchstoune Type");
  EXPECT_EQ(tree.Caption(KeyId::btROCal), "Response (Open) ");
  EXPECT_EQ(tree.Link(KeyId::btROCancel), PageId::bbROCancel);
  EXPECT_FALSE(tree.Enabled(KeyId::btCalStd6));
  EXPECT_TRUE(tree.Checked(KeyId::btPrintTime));
  EXPECT_TRUE(tree.Key(KeyId::btAbsB2)->RadioItem());
  EXPECT_NE(dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btPoints)), nullptr);
  EXPECT_NE(dynamic_cast<TKvzTextButton*>(tree.Key(KeyId::btKitLabel)), nullptr);
  EXPECT_EQ(dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btSweepType)), nullptr);
  EXPECT_EQ(tree.GetButtonByTag(PageId::bbAbsolute, 12), KeyId::btAbsB2);
  EXPECT_EQ(tree.GetButton(PageId::bbActiveMarker, 9), KeyId::btActivateMarker16);
  EXPECT_EQ(tree.GetButton(PageId::bbActiveMarker, 16), NoKey);
  // Equal captions, separate keys.
  EXPECT_NE(tree.Key(KeyId::btROCancelNo), tree.Key(KeyId::btRSCancelNo));

  // A page opened from elsewhere still returns to its parent in the tree.
  tree.Click(KeyId::btFactoryF2Cal);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbF2);
  tree.Return(PageId::bbF2);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbCalibrate);
  tree.Click(KeyId::btCalStd3);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbEditStd);
  tree.Return(PageId::bbEditStd);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbEditKit);
  tree.Click(KeyId::btF1Cancel);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbF1Cancel);
  tree.GoHome(PageId::bbF1Cancel);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbMain);

  // The check rules on real keys: radio keys uncheck their neighbours.
  tree.CheckAtIndex(PageId::bbSweepType, 2);
  EXPECT_TRUE(tree.Checked(KeyId::btSegm));
  tree.CheckByTag(PageId::bbSweepType, 3);
  EXPECT_TRUE(tree.Checked(KeyId::btPow));
  EXPECT_FALSE(tree.Checked(KeyId::btSegm));
  tree.CheckAtIndex(PageId::bbSweepType, 4);
  tree.CheckByTag(PageId::bbSweepType, 9);
  EXPECT_TRUE(tree.Checked(KeyId::btPow));
}

// A key's face as the operator sees it on its page.
QImage RenderKey(TKvzSpeedButton* key) {
  QImage image(key->size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  key->render(&image);
  return image;
}

// A page brought to the top and kept as a picture for people to look at.
void SavePageForPeople(TSoftKeyTree& tree, PageId page) {
  tree.SetTopmost(page, true);
  TKvzButtonBar* bar = tree.Page(page);
  QImage image(bar->size(), QImage::Format_RGB32);
  bar->render(&image);
  SaveGrabForPeople(image, "softkeys-" + std::string(PageInfo(page).Name));
}

TEST(SoftKeyTree, KeysDesignedWithASubCaptionShowIt) {
  TreeOnPanel panel(TServiceMode::Full);
  TSoftKeyTree& tree = *panel.tree;
  for (KeyId id : {KeyId::btPrintWithWord, KeyId::btPrintWithShell, KeyId::btPrintWithEmbedded,
                   KeyId::btAdapterCalibrate, KeyId::btMarker2Reference}) {
    SCOPED_TRACE(std::string(KeyInfo(id).Name));
    ASSERT_FALSE(KeyInfo(id).SubCaption.empty());
    EXPECT_EQ(tree.SubCaption(id), KeyInfo(id).SubCaption);
    TKvzSpeedButton* key = tree.Key(id);
    const QImage shown = RenderKey(key);
    const TRect box = key->SubCaptionRect();
    EXPECT_GT(box.Right - box.Left, 0);
    EXPECT_GT(box.Bottom - box.Top, 0);
    // The same face without its sub-caption differs inside that box.
    const std::string designed = tree.SubCaption(id);
    tree.SetSubCaption(id, "");
    const QImage bare = RenderKey(key);
    tree.SetSubCaption(id, designed);
    int differing = 0;
    for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, shown.height()); ++y)
      for (int x = std::max(box.Left, 0); x < std::min(box.Right, shown.width()); ++x)
        differing += shown.pixel(x, y) != bare.pixel(x, y);
    EXPECT_GT(differing, 0);
  }
  for (PageId page : {PageId::bbPrint, PageId::bbAdapterMeasure}) SavePageForPeople(tree, page);
}

TEST(SoftKeyTree, LayoutKeysDrawTheirLayoutsPicture) {
  TreeOnPanel panel(TServiceMode::None);
  TSoftKeyTree& tree = *panel.tree;
  for (PageId page : {PageId::bbChanLayout, PageId::bbTraceLayout}) {
    SCOPED_TRACE(std::string(PageInfo(page).Name));
    const TKeyRange range = KeysOf(page);
    ASSERT_EQ(range.Count, 16);
    std::vector<QImage> faces;
    for (int n = 0; n < range.Count; ++n) {
      SCOPED_TRACE(n);
      TKvzSpeedButton* key = tree.Key(static_cast<KeyId>(range.First + n));
      // Without the radio dot, the face is the picture on the blank key.
      key->SetChecked(false);
      faces.push_back(RenderKey(key));
      key->SetNumGlyphs(0);
      const QImage bare = RenderKey(key);
      key->SetNumGlyphs(1);
      int picture = 0;
      for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) picture += faces.back().pixel(x, y) != bare.pixel(x, y);
      // At least the picture's frame: two widths and two heights of the layout picture.
      EXPECT_GE(picture, 2 * (LayoutPictureWidth + LayoutPictureHeight));
    }
    for (int a = 0; a < range.Count; ++a)
      for (int b = a + 1; b < range.Count; ++b) EXPECT_NE(faces[a], faces[b]) << "layouts " << a << " and " << b;
    SavePageForPeople(tree, page);
  }
}

TEST(SoftKeyTree, FontSizesGiveThePanelWidthAndEveryKeyTheHeight) {
  const struct {
    int Size, Panel;
  } cases[] = {{7, 90}, {9, 104}, {12, 128}, {16, 143}};
  TreeOnPanel panel(TServiceMode::Full);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(TMain::SoftKeyPanelWidth(c.Size) + 1, c.Panel);
    panel.tree->SetFontSize(c.Size);
    for (int p = 0; p < PageCount; ++p) {
      const TKvzButtonBar* page = panel.tree->Page(static_cast<PageId>(p));
      ASSERT_EQ(page->font().pixelSize(), c.Size);
      ASSERT_EQ(page->TopButton->Font().Height, c.Size);
    }
    for (int k = 0; k < KeyCount; ++k) ASSERT_EQ(panel.tree->Key(static_cast<KeyId>(k))->Font().Height, c.Size);
  }
}

TEST_F(ProgramTest, TheMainWindowDrivesTheRealTree) {
  Start();
  TMainForm& form = *MainForm;
  ISoftKeys& keys = *form.Keys();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  EXPECT_EQ(keys.TopmostPage(), PageId::bbMain);
  EXPECT_EQ(form.focusWidget(), form.bbMain->TopButton);
  // Neither service mode: "System" ends with "Misc Setup"; "Misc Setup" loses three keys.
  EXPECT_EQ(keys.GetButtonCount(PageId::bbSystem), 5);
  EXPECT_EQ(keys.GetButtonCount(PageId::bbMiscSetup), 4);
  EXPECT_EQ(keys.PageSubCaption(PageId::bbMain), Device->GetModelName());
  // Stored choices.
  EXPECT_TRUE(keys.Checked(KeyId::btPrintBlackWhite));
  // Save type 1 is "State & Cal" and Touchstone type 1 the two-port file: the keys by
  // position, whatever their tags; the port key serves one-port files only.
  EXPECT_FALSE(keys.Checked(KeyId::btSaveTypeState));
  EXPECT_TRUE(keys.Checked(KeyId::btSaveTypeStateCal));
  EXPECT_FALSE(keys.Checked(KeyId::btTouchTypeS1P));
  EXPECT_TRUE(keys.Checked(KeyId::btTouchTypeS2P));
  EXPECT_TRUE(keys.Checked(KeyId::btTouchFormatRI));
  EXPECT_EQ(keys.SubCaption(KeyId::btS1PPort), "1");
  EXPECT_FALSE(keys.Enabled(KeyId::btS1PPort));
  // The demo model measures at port 2.
  EXPECT_EQ(keys.Enabled(KeyId::btS22), Device->TwoPortCapable != 0);
  EXPECT_EQ(keys.Enabled(KeyId::btSlope), Device->HasPowerControl != 0);
  // Translated after the tree was built (the program starts in Russian).
  ASSERT_NE(Lang->Translate("Stimulus"), "Stimulus");
  for (int p = 0; p < PageCount; ++p) {
    const auto& info = SoftPageTable[static_cast<std::size_t>(p)];
    EXPECT_EQ(keys.PageCaption(static_cast<PageId>(p)), Lang->Translate(std::string(info.Title))) << info.Name;
  }
  // The kit editor's standard keys and the transform width key take their captions from
  // the model.
  const auto modelCaption = [](int k) {
    return (k >= Index(KeyId::btCalStd1) && k <= Index(KeyId::btCalStd11)) || k == Index(KeyId::btTransformWidth);
  };
  for (int k = 0; k < KeyCount; ++k) {
    if (modelCaption(k)) continue;
    const auto& info = SoftKeyTable[static_cast<std::size_t>(k)];
    EXPECT_EQ(keys.Caption(static_cast<KeyId>(k)), Lang->Translate(std::string(info.Caption))) << info.Name;
  }
  // Designed sub-captions are translated like captions; the two program names have no
  // pair and stay.
  EXPECT_EQ(keys.SubCaption(KeyId::btPrintWithEmbedded), "Встроенная");
  EXPECT_EQ(keys.SubCaption(KeyId::btPrintWithWord), "MS Word");
  EXPECT_EQ(keys.SubCaption(KeyId::btPrintWithShell), "Windows");
  EXPECT_EQ(keys.SubCaption(KeyId::btMarker2Reference), "Опорн. знач.");
  for (KeyId key : {KeyId::btSaveState01, KeyId::btRecallState10, KeyId::btSaveStateAuto}) {
    EXPECT_EQ(keys.Caption(key), KeyInfo(key).Caption);
  }
  // The layout keys show their layout's picture.
  for (KeyId key : {KeyId::btChanLayout1, KeyId::btChanLayout16, KeyId::btTraceLayout4}) {
    EXPECT_FALSE(form.Tree->Key(key)->Glyph().Empty());
  }
  EXPECT_NE(form.Tree->Key(KeyId::btChanLayout1)->Glyph(), form.Tree->Key(KeyId::btChanLayout2)->Glyph());
  EXPECT_EQ(form.Tree->Key(KeyId::btChanLayout2)->Glyph(), form.Tree->Key(KeyId::btTraceLayout2)->Glyph());

  // One channel: no channel navigation.
  EXPECT_FALSE(keys.Enabled(KeyId::btNextChannel));
  EXPECT_FALSE(keys.MenuItemEnabled(MenuItemId::miTraceChannelNextChannel));
  EXPECT_TRUE(keys.Checked(KeyId::btChanLayout1));
  Main->SetChannelLayout(1);
  EXPECT_TRUE(keys.Enabled(KeyId::btNextChannel));
  EXPECT_TRUE(keys.Checked(KeyId::btChanLayout2));
  const int shown = Main->ShownChannelCount();
  ASSERT_GT(shown, 1);
  ASSERT_LT(shown, 16);
  EXPECT_TRUE(keys.Enabled(static_cast<KeyId>(Index(KeyId::btActiveChannel1) + shown - 1)));
  EXPECT_FALSE(keys.Enabled(static_cast<KeyId>(Index(KeyId::btActiveChannel1) + shown)));

  // The segment-edit click of a channel window shows the segment table's page.
  Main->GetView(0)->OnSegmEdit(Main->GetView(0));
  EXPECT_EQ(keys.TopmostPage(), PageId::bbSegmEdit);

  // Remote control.
  Main->SetRemoteState(2);
  EXPECT_EQ(keys.TopmostPage(), PageId::bbRemoteState);
  EXPECT_FALSE(keys.Enabled(KeyId::btRemoteState1));
  EXPECT_FALSE(form.pnLeftFrame->isEnabled());
  Main->SetRemoteState(1);
  EXPECT_EQ(keys.TopmostPage(), PageId::bbRemoteState);
  EXPECT_TRUE(keys.Enabled(KeyId::btRemoteState1));
  Main->SetRemoteState(0);
  EXPECT_EQ(keys.TopmostPage(), PageId::bbMain);
  EXPECT_TRUE(form.pnLeftFrame->isEnabled());

  // Sizing through the display keys.
  form.ApplyDisplaySizing(TMain::SoftKeyPanelWidth(12) + 1, 12, 11);
  EXPECT_EQ(form.SoftKeyBar->width(), 128);
  EXPECT_EQ(form.SoftKeyBar->x() + form.SoftKeyBar->width(), form.width());
  EXPECT_EQ(form.bbMain->x(), 1);
  EXPECT_EQ(form.bbMain->font().pixelSize(), 12);
}

// The pages lie stacked on the panel: what the operator sees of the panel is the topmost
// page alone, never keys of the pages underneath showing where it has none, whatever
// the synchronisers did to those keys.
TEST_F(ProgramTest, ThePanelShowsOnlyTheTopmostPage) {
  Start();
  TMainForm& form = *MainForm;
  ISoftKeys& keys = *form.Keys();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  for (PageId page : {PageId::bbMain, PageId::bbSystem, PageId::bbMarkers, PageId::bbState, PageId::bbMain}) {
    SCOPED_TRACE(std::string(SoftPageTable[static_cast<std::size_t>(page)].Name));
    keys.SetTopmost(page, true);
    TKvzButtonBar* shown = form.Tree->Page(page);
    QImage panel(shown->size(), QImage::Format_RGB32);
    panel.fill(Qt::magenta);
    form.SoftKeyBar->render(&panel, QPoint(), QRegion(shown->geometry()));
    QImage alone(shown->size(), QImage::Format_RGB32);
    alone.fill(Qt::magenta);
    shown->render(&alone);
    int differing = 0;
    for (int y = 0; y < panel.height(); ++y)
      for (int x = 0; x < panel.width(); ++x) differing += panel.pixel(x, y) != alone.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// "Font Size" -> "Soft Button" typed in its editor: the menu bar takes the new height at
// once and the graph area starts right under it.
TEST_F(ProgramTest, TheMenuBarTakesTheSoftKeyFontsHeightAtOnce) {
  Start();
  TMainForm& form = *MainForm;
  TSoftKeyTree& tree = *form.Tree;
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_FALSE(form.tbMainMenu->isHidden());
  auto* key = dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btBtnFontSize));
  ASSERT_NE(key, nullptr);
  for (int size : {13, 10, 11}) {
    SCOPED_TRACE(size);
    tree.SetTopmost(PageId::bbFontSize, true);
    tree.Execute(KeyId::btBtnFontSize);
    ASSERT_NE(key->Editor(), nullptr);
    for (QChar digit : QString::number(size)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
      QApplication::sendEvent(key->Editor(), &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(key->Editor(), &enter);
    EXPECT_EQ(DisplayProperties->BtnFontSize, size);
    EXPECT_EQ(form.tbMainMenu->height(), size + 8);
    EXPECT_EQ(form.pnPrintArea->y(), form.tbMainMenu->y() + form.tbMainMenu->height());
    for (int t = 0; t < MenuTopCount; ++t) EXPECT_EQ(form.MenuBar->Button(static_cast<MenuTopId>(t))->height(), size + 8);
    if (size == 13) {
      QImage image(form.size(), QImage::Format_RGB32);
      form.render(&image);
      SaveGrabForPeople(image, "main-window-soft-key-font-13");
    }
  }
}

// At the instrument's 800x600 the soft-key column leaves the bar room for seven of the
// nine buttons: the rest are reached through the overflow button at the bar's end, under
// their own captions; a wide window shows all nine and no overflow.
void ExpectEveryMenuReachable(TMainForm& form) {
  TMainMenuBar& bar = *form.MenuBar;
  ASSERT_FALSE(form.tbMainMenu->isHidden());
  for (const int width : {800, 1280, 800}) {
    SCOPED_TRACE(width);
    form.resize(width, 600);
    const int barRight = form.tbMainMenu->mapTo(&form, QPoint(form.tbMainMenu->width(), 0)).x();
    ASSERT_LE(barRight, form.SoftKeyBar->x()) << "the bar ends before the soft keys";
    QToolButton* overflow = bar.OverflowButton();
    const bool overflowShown = !overflow->isHidden();
    if (overflowShown) {
      EXPECT_LE(overflow->geometry().right(), form.tbMainMenu->width() - 1);
      emit bar.OverflowMenu()->aboutToShow();
    }
    int hidden = 0;
    for (int t = 0; t < MenuTopCount; ++t) {
      const auto top = static_cast<MenuTopId>(t);
      QToolButton* button = bar.Button(top);
      if (!button->isHidden()) {
        EXPECT_LE(button->geometry().right(), form.tbMainMenu->width() - 1) << t;
        if (overflowShown) {
          EXPECT_LT(button->geometry().right(), overflow->x()) << t;
        }
        continue;
      }
      ++hidden;
      ASSERT_TRUE(overflowShown) << t;
      EXPECT_TRUE(bar.OverflowMenu()->actions().contains(bar.Menu(top)->menuAction())) << t;
      EXPECT_EQ(bar.Menu(top)->title(), button->text()) << t;
      EXPECT_EQ(button->text().toStdString(),
                Lang->Translate(std::string(MenuTops[static_cast<std::size_t>(t)].Caption)));
    }
    EXPECT_EQ(overflowShown, hidden > 0);
    EXPECT_EQ(hidden, width == 800 ? 2 : 0);
  }
}

TEST_F(ProgramTest, EveryMenuIsReachableInANarrowWindow) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_FALSE(Lang->UsesEnglish);
  ExpectEveryMenuReachable(*MainForm);
}

// The page a remote client's control puts up reads in the program's language, as every
// other page does.
TEST_F(ProgramTest, TheRemoteStatePageReadsInRussian) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_FALSE(Lang->UsesEnglish);
  const TSoftKeyTree& tree = *MainForm->Tree;
  EXPECT_EQ(tree.PageCaption(PageId::bbRemoteState), Translated("Remote State"));
  EXPECT_NE(tree.PageCaption(PageId::bbRemoteState), "Remote State");
  EXPECT_EQ(tree.Caption(KeyId::btRemoteState1), Translated("Return To Local"));
  EXPECT_NE(tree.Caption(KeyId::btRemoteState1), "Return To Local");
}

TEST_F(ProgramTest, EveryMenuIsReachableInANarrowWindowInEnglish) {
  WriteBytes(Dir.Path("settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\nLanguage=EN\r\n");
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_TRUE(Lang->UsesEnglish);
  ExpectEveryMenuReachable(*MainForm);
}

TEST_F(ProgramTest, MenuBarItemsReachThePagesAndKeys) {
  Start();
  TMainForm& form = *MainForm;
  TMainMenuBar& bar = *form.MenuBar;
  TSoftKeyTree& tree = *form.Tree;
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  EXPECT_EQ(form.tbMainMenu->isVisible(), DisplayProperties->MainMenu);
  for (int t = 0; t < MenuTopCount; ++t) {
    const QToolButton* button = bar.Button(static_cast<MenuTopId>(t));
    EXPECT_EQ(button->width(), TMainMenuBar::ButtonWidth);
    EXPECT_EQ(button->text().toStdString(), Lang->Translate(std::string(MenuTops[static_cast<std::size_t>(t)].Caption)));
  }
  for (int i = 0; i < MenuItemCount; ++i) ASSERT_NE(bar.Action(static_cast<MenuItemId>(i)), nullptr) << i;
  // The drop-down items read in the interface's language (Russian here) like every caption.
  ASSERT_FALSE(Lang->UsesEnglish);
  int translated = 0;
  for (const TMenuEntry& entry : MenuEntries) {
    if (entry.Action == TMenuAction::Separator) continue;
    const std::string russian = Lang->Translate(std::string(entry.Caption));
    EXPECT_EQ(bar.Action(entry.Item)->text().toStdString(), russian) << entry.Name;
    translated += russian != entry.Caption;
  }
  EXPECT_GT(translated, MenuItemCount / 2);

  // A page item.
  bar.Action(MenuItemId::miResponseFormat)->trigger();
  EXPECT_EQ(tree.TopmostPage(), PageId::bbFormat);

  // A key item calls the key's own closure alone: no page change, no selection.
  int clicks = 0;
  tree.Key(KeyId::btMarkerNext)->OnClick = [&](QObject*) { ++clicks; };
  bar.Action(MenuItemId::miMarkersMarkerNext)->trigger();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbFormat);
  EXPECT_FALSE(tree.Selected(KeyId::btMarkerNext));
  // Without a closure it does nothing.
  bar.Action(MenuItemId::miMarkersMarkerAdd)->trigger();
  EXPECT_EQ(tree.TopmostPage(), PageId::bbFormat);

  // An edit item opens the value key's editor on its page; a second one commits once.
  auto* points = dynamic_cast<TKvzEditButton*>(tree.Key(KeyId::btPoints));
  ASSERT_NE(points, nullptr);
  int sets = 0;
  points->OnGetValue = [] { return 201.0; };
  points->OnSetValue = [&](double) { ++sets; };
  bar.Action(MenuItemId::miStimulusPoints)->trigger();
  EXPECT_EQ(tree.TopmostPage(), PageId::bbStimulus);
  EXPECT_TRUE(tree.Selected(KeyId::btPoints));
  EXPECT_NE(points->Editor(), nullptr);
  bar.Action(MenuItemId::miStimulusPoints)->trigger();
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(points->Editor(), nullptr);

  // Item states follow what the synchronisers set.
  tree.SetMenuItemEnabled(MenuItemId::miDisplayTraceMath, false);
  emit bar.Menu(MenuTopId::mnDisplay)->aboutToShow();
  EXPECT_FALSE(bar.Action(MenuItemId::miDisplayTraceMath)->isEnabled());

  form.ApplyDisplaySizing(TMain::SoftKeyPanelWidth(13) + 1, 13, 11);
  EXPECT_EQ(form.tbMainMenu->height(), 21);
}

}  // namespace
