/*
 * Drives a value key and a text key with real mouse and key events and checks when their in-place
 * editor opens, where it stands and what closing it commits. The fixture builds one page in an
 * active window, and its closures record each commit in vectors that the tests compare. The value
 * box is known only after a paint, so the page is grabbed before the box is read. Escape discards
 * the text, while Enter, a second click, another key or a second Execute commits it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "controls/KvzEditButton.h"
#include "controls/QPainterCanvas.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// The pixel size of the test font whose line is `height` high, or 0.
int FontPixelsForLine(int height) {
  // Font metrics differ between systems, so the size is searched for, not assumed. The smallest
  // match wins, and 0 means that no size from 6 to 39 gives this line height.
  for (int px = 6; px < 40; ++px) {
    TFont font;
    font.Name = TestFontFamily;
    font.Height = px;
    if (QFontMetrics(ToQFont(font)).height() == height) return px;
  }
  return 0;
}

// A page 100 wide whose second key, at top 100, is the key under test: with margin and
// spacing 0, a 50-high key and an 18-pixel line its value box is (6, 24, 94, 44).
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    Pixels = FontPixelsForLine(18);
    ASSERT_GT(Pixels, 0) << "no size of the test font gives an 18-pixel line";
    Host.resize(100, 300);
    Page = new TKvzButtonBar(&Host);
    Page->setGeometry(0, 0, 100, 300);
    Plain = new TKvzSpeedButton(Page);
    // Only the order of these tops matters: Loaded() sorts the keys by them and lays them out in
    // 50-high rows below the title key. The tops 10, 20 and 30 become 50, 100 and 150.
    Plain->move(0, 10);
    Plain->SetCaption("Plain");
    Value = new TKvzEditButton(Page);
    Value->move(0, 20);
    Text = new TKvzTextButton(Page);
    Text->move(0, 30);
    TFont font;
    font.Name = TestFontFamily;
    font.Height = Pixels;
    for (TKvzSpeedButton* key : {static_cast<TKvzSpeedButton*>(Value), static_cast<TKvzSpeedButton*>(Text)}) {
      key->SetMargin(0);
      key->SetSpacing(0);
      key->SetFont(font);
    }
    Value->SetCaption("Start");
    Value->SetSubCaption("1k");
    Value->OnGetValue = [this] { return Stored; };
    Value->OnSetValue = [this](double v) {
      Commits.push_back(v);
      // Writing the value back makes the next opening start from the last commit, as it would with
      // a real owner.
      Stored = v;
    };
    Value->OnIncrement = [](double& v, int rate) { v += rate; };
    Value->OnClick = [this](QObject*) { ++ValueClicks; };
    Text->SetCaption("Label");
    Text->SetSubCaption("Short");
    Text->OnSetText = [this](const std::string& t) {
      Texts.push_back(t);
      Text->SetSubCaption(t);
    };
    Page->Loaded();
    Host.show();
    Host.activateWindow();
    // Keyboard focus is given only in an active window, and the hasFocus() checks depend on it, so
    // setup stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    Page->SetTopmost(true);
    Page->grab();  // paints the keys, so their value boxes are known
  }
  // Runs the pending deleteLater() calls while the window still exists; the fixture's members are
  // destroyed only after this.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  static QRect Geometry(const QWidget* w) { return w->geometry(); }

  int Pixels = 0;
  QWidget Host;
  // The window owns the page and the page owns its keys through their Qt parents, so the tests
  // need not delete them.
  TKvzButtonBar* Page = nullptr;
  TKvzSpeedButton* Plain = nullptr;
  TKvzEditButton* Value = nullptr;
  TKvzTextButton* Text = nullptr;
  double Stored = 1000;
  std::vector<double> Commits;
  std::vector<std::string> Texts;
  int ValueClicks = 0;
};

TEST_F(Keys, ValueKeyEditsOverItsValueBox) {
  ASSERT_EQ(Value->y(), 100);
  EXPECT_EQ(Value->SubCaptionRect(), (TRect{6, 24, 94, 44}));
  Value->BeginEdit();
  TInplacedEdit* e = Value->Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parentWidget(), Page);
  // The editor is a child of the page, so the key's top of 100 is added: x = 6 - 2, y = 100 + 24 -
  // 2, height = 20 + 2. Its width of 79 ends at 83, where the 11-wide spin button starts and runs
  // to the box's right edge at 94.
  EXPECT_EQ(Geometry(e), QRect(4, 122, 79, 22));
  EXPECT_EQ(Geometry(e->SpinButton()), QRect(83, 123, 11, 21));
  EXPECT_EQ(e->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(e->Label()->width(), 0);
  EXPECT_EQ(e->ExpDirection, edNone);
  EXPECT_EQ(e->text(), "1k");
  EXPECT_TRUE(e->hasFocus());
  SaveGrabForPeople(Host.grab().toImage(), "ValueKeyEditor");
  // Beginning again while the editor is open keeps the same editor and whatever was typed in it.
  Value->BeginEdit();
  EXPECT_EQ(Value->Editor(), e);
  // The key never calls the owner's closures itself: opening read the value only.
  EXPECT_TRUE(Commits.empty());

  // Without stepping the editor takes the whole place.
  e->Close(false);
  Value->OnIncrement = nullptr;
  Value->BeginEdit();
  EXPECT_EQ(Geometry(Value->Editor()), QRect(4, 122, 90, 22));
  Value->Editor()->Close(false);
  EXPECT_TRUE(Commits.empty());
}

TEST_F(Keys, TextKeyEditsInsideItsBoxHoldingItsValue) {
  Page->grab();
  const TRect box = Text->SubCaptionRect();
  ASSERT_EQ(box, (TRect{6, 24, 94, 44}));
  Text->BeginEdit();
  TInplacedEdit* e = Text->Editor();
  ASSERT_NE(e, nullptr);
  // This key's top is 150. Unlike the value key's editor, this one does not reach outside the box:
  // it starts at the box's corner and is 2 smaller each way, 88 - 2 wide and 20 - 2 high.
  EXPECT_EQ(Geometry(e), QRect(6, 150 + 24, 86, 18));
  EXPECT_EQ(e->text(), "Short");
  EXPECT_EQ(e->palette().color(QPalette::Base), QColor(255, 255, 255));
  e->setText("Other");
  QTest::keyClick(e, Qt::Key_Escape);
  EXPECT_EQ(Text->SubCaption(), "Short");
  EXPECT_EQ(Text->Editor(), nullptr);

  Text->BeginEdit();
  Text->Editor()->setText("Long");
  QTest::keyClick(Text->Editor(), Qt::Key_Return);
  EXPECT_EQ(Texts, (std::vector<std::string>{"Long"}));
  EXPECT_EQ(Text->SubCaption(), "Long");
}

TEST_F(Keys, ClickOpensAndASecondClickCommitsOnceAndStaysClosed) {
  // The point (50, 10) is above the value box, which starts at 24, so it lies on a part of the key
  // that the open editor does not cover.
  QTest::mouseClick(Value, Qt::LeftButton, {}, QPoint(50, 10));
  ASSERT_NE(Value->Editor(), nullptr);
  EXPECT_EQ(ValueClicks, 1);
  EXPECT_TRUE(Value->Selected());
  Value->Editor()->setText("2k");
  // The press takes the click away from the editor, which commits "2k" as 2000. The release of
  // that same click must not open a new editor, nor count as a click.
  QTest::mouseClick(Value, Qt::LeftButton, {}, QPoint(50, 10));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Value->Editor(), nullptr);
  EXPECT_FALSE(Value->SwallowNextClick());
  EXPECT_EQ(Commits, (std::vector<double>{2000}));
  EXPECT_EQ(ValueClicks, 1);
  EXPECT_TRUE(Page->TopButton->hasFocus());

  // The next click opens again.
  QTest::mouseClick(Value, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_NE(Value->Editor(), nullptr);
}

TEST_F(Keys, AnotherKeyCommitsAndIsSelected) {
  QTest::mouseClick(Value, Qt::LeftButton, {}, QPoint(50, 10));
  ASSERT_NE(Value->Editor(), nullptr);
  Value->Editor()->setText("3");
  QTest::mouseClick(Plain, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(Value->Editor(), nullptr);
  EXPECT_EQ(Commits, (std::vector<double>{3}));
  EXPECT_TRUE(Plain->Selected());
  EXPECT_FALSE(Value->Selected());

  // Another value key opens its own editor on release.
  QTest::mouseClick(Value, Qt::LeftButton, {}, QPoint(50, 10));
  QTest::mouseClick(Text, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(Value->Editor(), nullptr);
  EXPECT_NE(Text->Editor(), nullptr);
  // The second 3 comes from the reopened editor: it was closed by the click on the other key with
  // its text unchanged, and that still commits.
  EXPECT_EQ(Commits, (std::vector<double>{3, 3}));
}

TEST_F(Keys, EnterOnTheTitleKeyOpensAndExecuteOpensThenCommits) {
  Value->SetSelected(true);
  ASSERT_TRUE(Page->TopButton->hasFocus());
  // The title key holds the keyboard for the whole page, so Enter sent there acts on the selected
  // key.
  QTest::keyClick(Page->TopButton, Qt::Key_Return);
  ASSERT_NE(Value->Editor(), nullptr);
  EXPECT_TRUE(Value->Editor()->hasFocus());
  QTest::keyClick(Value->Editor(), Qt::Key_Escape);
  EXPECT_EQ(Value->Editor(), nullptr);

  // Moving the selection away first shows that Execute() itself selects the key it opens.
  Plain->SetSelected(true);
  Value->Execute();
  ASSERT_NE(Value->Editor(), nullptr);
  EXPECT_TRUE(Value->Selected());
  Value->Editor()->setText("7m");
  Value->Execute();
  EXPECT_EQ(Value->Editor(), nullptr);
  // A single entry also proves that the Escape above committed nothing.
  EXPECT_EQ(Commits, (std::vector<double>{0.007}));
}

TEST_F(Keys, AKeyWithoutAValueLineOpensWhereTheBoxWouldStand) {
  // A one-character value is painted only to measure the box. With the value empty, the painted
  // box is empty too, and the editor must find the same place without it.
  Value->SetSubCaption("0");
  Page->grab();
  const TRect box = Value->SubCaptionRect();
  Value->SetSubCaption("");
  Page->grab();
  EXPECT_EQ(Value->SubCaptionRect(), TRect{});
  Value->BeginEdit();
  ASSERT_NE(Value->Editor(), nullptr);
  EXPECT_EQ(Value->Editor()->x(), box.Left - 2);
  EXPECT_EQ(Value->Editor()->y(), 100 + box.Top - 2);
  EXPECT_EQ(Value->Editor()->height(), box.Bottom - box.Top + 2);

  // A key freed with its editor open takes the editor along.
  QPointer<TInplacedEdit> editor(Value->Editor());
  delete Value;
  Value = nullptr;
  EXPECT_TRUE(editor.isNull());
  // Nothing is expected after this: the resize only has to run without touching the freed key or
  // its editor.
  Host.resize(120, 300);
}

}  // namespace
