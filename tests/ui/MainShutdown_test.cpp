// The main window's one shutdown: once from every way in, in its order, with every save
// tried, the callbacks detached, the calibrator ended before the channel windows go and
// the empty data folders removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "calibration/Calibrator.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "display/model/DisplayProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "tests/support/MainFixture.h"
#include "traces/ChannelStore.h"
#include "ui/model/Gpib.h"
#include "ui/model/MiscSetup.h"

namespace {

using TMainShutdownTest = MainModelTest;

int Count(const TStartupTrace& trace, const std::string& text) {
  const std::vector<std::string> texts = trace.Texts();
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST_F(TMainShutdownTest, RunsOnceWhicheverWayItIsReached) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  EXPECT_TRUE(Model->FormCloseQuery());
  EXPECT_TRUE(Model->ShutdownDone());
  EXPECT_TRUE(Model->FormCloseQuery());
  Model->FormDestroy();
  AboutOnDestroy(nullptr);
  Model->Shutdown();
  EXPECT_EQ(Count(Trace, "Shutdown"), 1);
  EXPECT_EQ(Frame.Frees, 1);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Model->GetView(i), nullptr) << i;
  // Nothing of the window is called any more.
  EXPECT_FALSE(Scanner->OnReady);
  EXPECT_FALSE(Scanner->OnStatus);
  EXPECT_FALSE(Scanner->OnDisconnect);
  EXPECT_FALSE(Scanner->OnModelDetected);
  EXPECT_FALSE(Scanner->OnLoadFailed);
  EXPECT_FALSE(Scanner->OnStateChange);
  EXPECT_FALSE(PowerModule->OnCalibrationRead);
  EXPECT_FALSE(DisplayProperties->OnChange);
  EXPECT_FALSE(PowerMeter->OnChange);
  EXPECT_FALSE(MiscSetup->OnChange);
  EXPECT_FALSE(GPIB->OnChange);
  EXPECT_FALSE(Service->OnChange);
  EXPECT_FALSE(PerformanceTest->OnChange);
  EXPECT_FALSE(Model->GraphAreaHooked());
  EXPECT_EQ(Model->Calibrator, nullptr);
  EXPECT_EQ(Scanner->GetSession(), nullptr);
  // The registers outlive the window: their change reaches nobody.
  EXPECT_FALSE(ChannelStore->OnChange);
  ChannelStore->ClearAll();
  // A late DelayInit tick wires nothing again.
  Model->DelayInitTimer();
  EXPECT_FALSE(Scanner->OnReady);
}

TEST_F(TMainShutdownTest, ARunningCalibrationEndsBeforeTheChannelWindowsGo) {
  ASSERT_TRUE(PumpUntilReady());
  TCalibrator* calibrator = Model->Calibrator.get();
  calibrator->MeasureStandard(Model->GetChannel(0), 1, 0, -1, false, false);
  ASSERT_EQ(calibrator->State, 1);
  ASSERT_NE(calibrator->Channel, nullptr);
  bool calibratorGone = false;
  Frame.OnFreeViews = [&] { calibratorGone = Model->Calibrator == nullptr; };
  Model->Shutdown();
  EXPECT_TRUE(calibratorGone);
  EXPECT_LT(Trace.IndexOf("Shutdown"), Trace.IndexOf("Shutdown done"));
}

TEST_F(TMainShutdownTest, EmptyDataFoldersGoAndFoldersWithFilesStay) {
  struct {
    const char* Folder;
    bool WithFile;
  } folders[] = {{"Segment", false}, {"Limit", true}, {"State", false}, {"CSV", false}};
  for (const auto& f : folders) {
    const std::filesystem::path folder = std::filesystem::path(GetDataRoot()) / f.Folder;
    std::filesystem::create_directories(folder);
    if (f.WithFile) WriteBytes((folder / "kept.lim").string(), "x");
  }
  Model->Shutdown();
  for (const auto& f : folders) {
    const bool kept = f.WithFile || std::string(f.Folder) == "CSV";
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(GetDataRoot()) / f.Folder), kept) << f.Folder;
  }
}

TEST_F(TMainShutdownTest, AFailedSaveIsReportedAndTheRestOfTheShutdownStillRuns) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  // Settings that must be written.
  DisplayProperties->SetBtnFontSize(13);
  PowerMeter->SetGpibAddress(9);
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  Model->Shutdown();
  TAppContext::Instance().Attach<TFileFaults>(nullptr);

  // The power meter's failure comes as a box of the shutdown, the display properties'
  // from the module itself; neither stopped the shutdown.
  EXPECT_TRUE(Trace.Has("Save failed: power meter"));
  const bool errorBox = std::any_of(Notifier.Boxes.begin(), Notifier.Boxes.end(),
                                    [](const auto& box) { return box.Icon == TMessageIcon::Error; });
  EXPECT_TRUE(errorBox);
  EXPECT_GE(Notifier.Boxes.size() + Notifier.Messages.size(), 2u);
  EXPECT_TRUE(Trace.Has("Shutdown done"));
  EXPECT_FALSE(Scanner->OnReady);
  EXPECT_FALSE(ChannelStore->OnChange);
  EXPECT_EQ(Scanner->GetSession(), nullptr);
  EXPECT_EQ(Frame.Frees, 1);
  EXPECT_FALSE(std::filesystem::exists(GetSystemFolder(false) + "Interface.dat"));
}

}  // namespace
