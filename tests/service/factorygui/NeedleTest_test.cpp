// The spur search window offscreen: its English texts and grid, the edits feeding the
// search, and its modal showings through the program's runner: "Exit" while idle, a timed
// run that could not prepare, a shutdown and Escape.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/EmiStringGrid.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "platform/QtEventLoop.h"
#include "service/NeedleTest.h"
#include "tests/service/ServiceFormFixture.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/ServiceBench/ServiceBench.h"
#include "ui/Modal.h"

namespace {

// Drives the spur search window through its real widgets, first on a Qt event loop and then on a
// bench with fake time. The fixture puts the loop and a recording notifier into the application
// context before it builds the window with the program's modal runner. Showing the window blocks
// until it closes, so each modal case queues its action with WhenShown first and checks the
// outcome after the call returns. The bench test works alike, with timers armed ahead of the run
// that press the buttons while the search is going on.
class NeedleTestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop = MakeQtEventLoop();
    TAppContext& context = TAppContext::Instance();
    context.Attach<IEventLoop>(Loop.get());
    context.Attach<IOperatorNotifier>(&Notifier);
    Window = std::make_unique<TNeedleTest>(nullptr, runModal);
  }
  void TearDown() override { Window.reset(); }
  // Runs `act` from the loop once the window is up.
  void WhenShown(std::function<void()> act) {
    WhenVisible(*Loop, [this] { return Window.get(); }, std::move(act));
  }

  std::unique_ptr<IEventLoop> Loop;
  TRecordingNotifier Notifier;
  std::unique_ptr<TNeedleTest> Window;
};

TEST_F(NeedleTestWindow, EnglishTextsGridAndEditsFeedingTheSearch) {
  TNeedleTest& w = *Window;
  EXPECT_EQ(w.windowTitle().toStdString(), "Spur Search");
  const struct {
    QWidget* Control;
    const char* Text;
  } texts[] = {{w.Label3, "High level treshold: "}, {w.Label2, "Low level treshold: "},
               {w.btHLStart, "High Level Search"},  {w.btLLStart, "Low Level Search"},
               {w.btStop, "Stop Search"},           {w.btClear, "Clear"},
               {w.btExit, "Exit"}};
  // Only one of the two casts can succeed for a control; one that is neither label nor button
  // leaves the text empty and fails the comparison.
  for (const auto& t : texts) {
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(t.Control)) shown = label->text();
    if (auto* button = qobject_cast<QPushButton*>(t.Control)) shown = button->text();
    EXPECT_EQ(shown.toStdString(), t.Text);
  }
  EXPECT_EQ(w.edHLevel->text().toStdString(), "0.01");
  EXPECT_EQ(w.edLLevel->text().toStdString(), "15");
  EXPECT_EQ(w.sgNeddles->parentWidget()->objectName().toStdString(), "Border1");
  EXPECT_EQ(w.sgNeddles->ColCount(), 6);
  EXPECT_EQ(w.sgNeddles->RowCount(), 2);
  EXPECT_EQ(w.sgNeddles->Cells(5, 0), "Points");

  // The text goes to the model exactly as typed: neither the decimal comma nor a word that is no
  // number is corrected or refused here.
  w.edHLevel->setText("0,5");
  w.edLLevel->setText("abc");
  EXPECT_EQ(w.Model->edHLevel, "0,5");
  EXPECT_EQ(w.Model->edLLevel, "abc");

  // The findings are the window's grid; "Clear" empties it.
  w.Model->AddFinding(0.012345, 1.5e9);
  // The empty grid already has two rows, the titles and one blank, so the first finding makes
  // three rows while the count is 1.
  EXPECT_EQ(w.sgNeddles->RowCount(), 3);
  EXPECT_EQ(w.SpurRuns()->FindingCount(), 1);
  QTest::mouseClick(w.btClear, Qt::LeftButton);
  EXPECT_EQ(w.SpurRuns()->FindingCount(), 0);
  EXPECT_EQ(w.sgNeddles->Cells(0, 1), "");
}

TEST_F(NeedleTestWindow, ExitWhileIdleClosesWithCancelAndEscapeActsAsExit) {
  // Both passes use the same window, so the second also shows that it can be opened again after
  // closing with Cancel.
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    WhenShown([this, escape] {
      EXPECT_TRUE(Window->isModal());
      if (escape) {
        QTest::keyClick(Window.get(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(Window->btExit, Qt::LeftButton);
      }
    });
    Window->ShowModal();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->Model->ModalResult, TModalResult::Cancel);
  }
}

TEST_F(NeedleTestWindow, TimedRunThatCouldNotPrepareEndsOkWithoutSearching) {
  bool seen = false;
  WhenShown([&seen] { seen = true; });
  // The result is OK although nothing was searched; a caller has to ask LastRunSearched to tell
  // this from a real run.
  EXPECT_EQ(Window->SpurRuns()->RunTimed(60), TModalResult::OK);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(Window->SpurRuns()->LastRunSearched());
  EXPECT_FALSE(Window->isVisible());
}

TEST_F(NeedleTestWindow, ShutdownEndsAShowingAsCancel) {
  WhenShown([this] { Loop->requestShutdown(); });
  EXPECT_EQ(Window->SpurRuns()->RunTimed(600000), TModalResult::Cancel);
}

// On the bench and its fake time: the window's "Exit" during a search closes it only
// once "Stop Search" has ended the loop.
TEST(NeedleTestWindowBench, ExitDuringASearchClosesAfterTheLoopEnds) {
  TServiceBench bench;
  bench.Sweep(201, 1e9, 2e9, 10000, 1);
  bench.Connect();
  TNeedleTest window(&bench.Host, runModal);
  window.Model->Seed = 99;
  window.edHLevel->setText("1000");
  bool searchingAtExit = false;
  bool visibleAfterExit = false;
  // The timers fire at 1, 2 and 5 seconds of bench time: "Exit" is clicked, the window is looked
  // at, then "Stop Search" is clicked.
  bench.Loop.startTimer(1000, false, [&] {
    searchingAtExit = window.Model->Searching();
    window.btExit->click();
  });
  bench.Loop.startTimer(2000, false, [&] { visibleAfterExit = window.isVisible(); });
  bench.Loop.startTimer(5000, false, [&] { window.btStop->click(); });
  const std::int64_t start = bench.Clock.NowNs();
  EXPECT_EQ(window.SpurRuns()->RunTimed(300'000), TModalResult::Cancel);
  const double seconds = static_cast<double>(bench.Clock.NowNs() - start) / 1e9;
  EXPECT_TRUE(searchingAtExit);
  EXPECT_TRUE(visibleAfterExit);
  // An end between 5 and 6 seconds can come only from "Stop Search": closing on "Exit" would give
  // about 1 second, and the requested run lasts 300.
  EXPECT_GE(seconds, 5);
  EXPECT_LT(seconds, 6);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.SpurRuns()->LastRunSearched());
}

}  // namespace
