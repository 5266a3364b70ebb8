// The main window's one shutdown: once from every way in, in its order, with every save
// tried, the callbacks detached, the calibrator ended before the channel windows go and
// the empty data folders removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/Calibrator.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "display/model/DisplayProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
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
  EXPECT_TRUE(Model->EndSaveFailed());
  EXPECT_FALSE(Scanner->OnReady);
  EXPECT_FALSE(ChannelStore->OnChange);
  EXPECT_EQ(Scanner->GetSession(), nullptr);
  EXPECT_EQ(Frame.Frees, 1);
  EXPECT_FALSE(std::filesystem::exists(GetSystemFolder(false) + "Interface.dat"));
}

// An end nobody chose at the screen: every save that fails (the power meter's through the
// shutdown, the display properties' and the remote control's from the modules themselves)
// is one line on standard error naming its file and a notice, never a box; every other
// save is still made, and the end is marked failed.
TEST_F(TMainShutdownTest, AnUnattendedEndTellsEachFailedSaveOnStandardErrorAndWaitsOnNoBox) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  DisplayProperties->SetBtnFontSize(13);
  PowerMeter->SetGpibAddress(9);
  const std::string setup = GetSystemFolder(true) + "Setup.dat";
  const std::string display = GetSystemFolder(true) + "Interface.dat";
  TFileFaults faults;
  // Interface.dat alone cannot be written: Setup.dat's two sections are still written.
  faults.Inject = [&display](TFileStep step, const std::string& path) {
    return step == TFileStep::Rename && path == display ? EACCES : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  const std::size_t boxes = Notifier.Boxes.size();
  const std::size_t questions = Notifier.Questions.size();
  Model->EndUnattended = true;
  testing::internal::CaptureStderr();
  Model->Shutdown();
  const std::string error = testing::internal::GetCapturedStderr();
  TAppContext::Instance().Attach<TFileFaults>(nullptr);

  EXPECT_EQ(Notifier.Boxes.size(), boxes);
  EXPECT_EQ(Notifier.Questions.size(), questions);
  EXPECT_TRUE(Model->EndSaveFailed());
  EXPECT_TRUE(Trace.Has("Shutdown done"));
  // One line, naming the file and why.
  std::size_t lines = 0;
  for (std::size_t at = error.find(display); at != std::string::npos; at = error.find(display, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  const bool shown = std::any_of(Notifier.OpenNotices.begin(), Notifier.OpenNotices.end(),
                                 [&](const auto& notice) { return notice.second.find(display) != std::string::npos; });
  EXPECT_TRUE(shown);
  EXPECT_NE(ReadBytes(setup).find("GpibAddress=9"), std::string::npos);
  // The operator's notifier is back in its slot.
  EXPECT_EQ(OperatorNotifier.get(), &Notifier);
}

TEST_F(TMainShutdownTest, AnEndWhoseSavesAllSucceedIsNotMarkedFailed) {
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  PowerMeter->SetGpibAddress(9);
  Model->EndUnattended = true;
  Model->Shutdown();
  EXPECT_FALSE(Model->EndSaveFailed());
  EXPECT_NE(ReadBytes(GetSystemFolder(false) + "Setup.dat").find("GpibAddress=9"), std::string::npos);
}

// The files the program reads at start, each not whole: a kit cut after its label line,
// the kits' settings, the set-up file (the power meter's and the remote control's
// sections) and the interface file cut inside their last line.
class TStartupFilesTest : public MainModelTest {
 protected:
  struct TFile {
    std::string Name;  // below the data root
    std::string Text;
  };
  const std::vector<TFile> Files = {
      {"CalKit/CalKit01.ckd", "[CalKit]\r\nLabel=Mine\r\n"},
      {"CalKit/CalKits.dat", "[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=6"},
      {"System/Setup.dat", "[Power Meter Setup]\r\nGpibAddress=12\r\n[GPIBSetup]\r\nGPIBAddr"},
      {"System/Interface.dat", "[Interface]\r\nBtnFontSize=13\r\nFullScre"},
  };
  std::string PathOf(const TFile& file) const { return GetDataRoot() + file.Name; }

  void SetUp() override {
    ForgetRefusedStartupFiles();
    for (const TFile& file : Files) {
      std::filesystem::create_directories(std::filesystem::path(PathOf(file)).parent_path());
      WriteBytes(PathOf(file), file.Text);
    }
    MainModelTest::SetUp();
  }
};

TEST_F(TStartupFilesTest, EachIsRefusedWithANoticeAndLeftByteForByteThroughTheShutdown) {
  for (const TFile& file : Files) {
    SCOPED_TRACE(file.Name);
    const bool named = std::any_of(Notifier.OpenNotices.begin(), Notifier.OpenNotices.end(),
                                   [&](const auto& notice) { return notice.second.find(PathOf(file)) != std::string::npos; });
    EXPECT_TRUE(named);
  }
  // One notice per file, however many modules read it.
  EXPECT_EQ(Notifier.OpenNotices.size(), Files.size());
  EXPECT_EQ(PowerMeter->GetGpibAddress(), 7);  // as with no file
  Model->Shutdown();
  for (const TFile& file : Files) {
    SCOPED_TRACE(file.Name);
    EXPECT_EQ(ReadBytes(PathOf(file)), file.Text);
    EXPECT_FALSE(std::filesystem::exists(PathOf(file) + ".refused"));
  }
}

TEST_F(TStartupFilesTest, ASettingChosenKeepsTheRefusedFileBesideTheNewOne) {
  PowerMeter->SetGpibAddress(9);
  DisplayProperties->SetBtnFontSize(12);
  Model->Shutdown();
  for (const TFile& file : Files) {
    SCOPED_TRACE(file.Name);
    const bool written = file.Name == "System/Setup.dat" || file.Name == "System/Interface.dat";
    EXPECT_EQ(std::filesystem::exists(PathOf(file) + ".refused"), written);
    if (!written) continue;
    EXPECT_EQ(ReadBytes(PathOf(file) + ".refused"), file.Text);
    EXPECT_NE(ReadBytes(PathOf(file)), file.Text);
  }
  EXPECT_NE(ReadBytes(GetSystemFolder(false) + "Setup.dat").find("GpibAddress=9"), std::string::npos);
}

}  // namespace
