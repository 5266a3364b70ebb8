// The ways the program ends: the window's close, SIGTERM, SIGINT and SIGHUP through the
// signal pipe, the application's quit and the about box's end each run the main window's
// shutdown once and end the loop; asked while a wait pumps above the main loop, the
// shutdown waits until the stack has unwound.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "core/DataFolders.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Channel.h"
#include "ui/Boxes.h"
#include "ui/MainForm.h"
#include "ui/model/Main.h"

namespace {

void Close() { MainForm->close(); }
void Signal(int number) {
  std::raise(number);
  QCoreApplication::processEvents();
}
void Quit() { QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection); }

enum class TWay { Close, SigTerm, SigInt, SigHup, AboutToQuit, AboutBox };

void End(TWay way) {
  switch (way) {
    case TWay::Close: return Close();
    case TWay::SigTerm: return Signal(SIGTERM);
    case TWay::SigInt: return Signal(SIGINT);
    case TWay::SigHup: return Signal(SIGHUP);
    case TWay::AboutToQuit: return Quit();
    case TWay::AboutBox: return;  // the teardown frees it first, see below
  }
}

class ProgramEndTest : public ProgramTest, public ::testing::WithParamInterface<TWay> {};

TEST_P(ProgramEndTest, EndsTheProgramWithOneShutdown) {
  Start(true);
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  if (GetParam() == TWay::AboutBox) {
    // The teardown frees the objects last-made first: the about box's end runs the
    // shutdown while the main window and every module still exist.
    Program->Finish();
    EXPECT_TRUE(Trace.Has("Shutdown done"));
    EXPECT_EQ(Count("Shutdown"), 1);
    return;
  }
  End(GetParam());
  End(GetParam());
  EXPECT_TRUE(Loop.shuttingDown());
  EXPECT_EQ(Count("Shutdown"), 1);
  EXPECT_TRUE(Main->ShutdownDone());
  // The other ways afterwards change nothing, nor does the teardown.
  Close();
  Signal(SIGTERM);
  Quit();
  Program.reset();
  EXPECT_EQ(Count("Shutdown"), 1);
}

std::string WayName(const ::testing::TestParamInfo<TWay>& way) {
  static const char* const Names[] = {"Close", "SigTerm", "SigInt", "SigHup", "AboutToQuit", "AboutBox"};
  return Names[static_cast<int>(way.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEndTest,
                         ::testing::Values(TWay::Close, TWay::SigTerm, TWay::SigInt, TWay::SigHup, TWay::AboutToQuit,
                                           TWay::AboutBox),
                         WayName);

TEST_F(ProgramTest, AnEndAskedInsideANestedWaitRunsOnceTheStackHasUnwound) {
  Start(true);
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  bool ranInside = false;
  bool waitedForTheStack = false;
  Loop.startTimer(1, false, [&] {
    // A handler that waits, as a box or a power-meter reading does.
    TChannel* channel = Main->GetChannel(0);
    Loop.post([&] { Signal(SIGTERM); });
    Loop.pumpUntil([] { return false; }, 60'000);
    ranInside = true;
    // Still here: the handler may go on with what it holds.
    waitedForTheStack = !Main->ShutdownDone() && channel->Range != nullptr && channel->Range->Count() > 0;
  });
  ASSERT_TRUE(PumpUntil([this] { return Loop.shuttingDown(); }));
  EXPECT_TRUE(ranInside);
  EXPECT_TRUE(waitedForTheStack);
  EXPECT_EQ(Count("Shutdown"), 0);
  Program->Finish();
  EXPECT_EQ(Count("Shutdown"), 1);
}

TEST_F(ProgramTest, AQuitRequestTakesTheClosePathFromTheLoop) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  TBoxNotifier boxes;
  boxes.RequestQuit();
  // Not inside the caller: its own work ends first.
  EXPECT_EQ(Count("Shutdown"), 0);
  ASSERT_TRUE(PumpUntil([this] { return Loop.shuttingDown(); }));
  EXPECT_TRUE(Trace.Has("End: close"));
  EXPECT_EQ(Count("Shutdown"), 1);
  EXPECT_FALSE(MainForm->isVisible());
}

TEST_F(ProgramTest, ClosingRemovesTheEmptyDataFolders) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  const std::filesystem::path root = GetDataRoot();
  std::filesystem::create_directories(root / "State");
  std::filesystem::create_directories(root / "Segment");
  std::filesystem::create_directories(root / "Limit");
  WriteBytes((root / "Limit" / "mask.lim").string(), "[Limit]\r\n");
  Close();
  EXPECT_FALSE(std::filesystem::exists(root / "State"));
  EXPECT_FALSE(std::filesystem::exists(root / "Segment"));
  EXPECT_TRUE(std::filesystem::exists(root / "Limit" / "mask.lim"));
  EXPECT_FALSE(MainForm->isVisible());
}

}  // namespace
