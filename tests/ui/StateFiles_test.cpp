// State files of the main window's model: the round trip of a whole setup, what each save
// type carries, where the files go, the question before replacing one, failures at every
// file step, damaged files, and the preset.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "calibration/Calibrator.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/Synthez716.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ScanTarget.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/MiscSetup.h"

namespace {

namespace fs = std::filesystem;

// Drives the model through save, preset and recall, and checks each outcome in three places: the
// model's settings, the bytes and number of files in the state folder, and the boxes, questions
// and notices collected by Notifier. Tests usually move settings away from both the defaults and
// the saved values before a recall, so that restored, reset and untouched can be told apart. File
// errors come from a TFileFaults object attached to the application context, which must be
// detached again before that local object goes away. Files written by hand need the state folder
// created first.
class StateFileTest : public MainModelTest {
 protected:
  // The fake keys are hooked to the frame before the base set-up runs, so that key writes made
  // during it already have somewhere to go.
  void SetUp() override {
    Frame.SoftKeys = &Keys;
    MainModelTest::SetUp();
  }

  // A file that cannot be read gives the same empty string as an empty one. Tests where the
  // difference matters check for a non-empty result or for the file itself first.
  static std::string Bytes(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return bytes ? *bytes : std::string();
  }
  static std::string StatePath(const std::string& name) { return MakeStatePath(name, false); }
  // The texts of the boxes the operator was shown.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& box : Notifier.Boxes) texts.push_back(box.Text);
    return texts;
  }
  static std::vector<std::string> Sections(const std::string& path) {
    TFastIni ini(path);
    TStrings names;
    ini.ReadSections(names);
    return {names.begin(), names.end()};
  }
  // Files in the "State" folder, temporary ones included.
  static int FilesInStateFolder() {
    int n = 0;
    std::error_code error;
    // With the error code passed in, a folder that does not exist yet counts as 0 files instead of
    // throwing. Each entry adds 1 when it is a regular file, so a temporary file left by a save
    // shows up in the count.
    for (const auto& entry : fs::directory_iterator(GetStateFolder(false), error)) n += entry.is_regular_file();
    return n;
  }

  // A calibration of S11 over the channel's own sweep, switched on.
  static void Calibrate(TChannel& channel) {
    // The table is built over the sweep as it stands, so a test sets the number of points before
    // it calls this.
    TScanRange& range = *channel.Range;
    TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullOnePort, range.SweepView());
    for (int i = 0; i < terms->Count(); ++i) {
      terms->Point(i).Term1 = {1, 0};
      terms->Point(i).Term2 = {0.01, 0.002 * i};
      terms->Point(i).Term3 = {0.03, 0};
    }
    // The range takes over the table here, so the terms must be filled in before this call.
    range.SetCorrRange(0, std::move(terms));
    range.SetCorrectionEnabled(true);
  }

  TFakeSoftKeys Keys;
};

TEST_F(StateFileTest, ASetupSavedPresetAndRecalledSavesTheSameBytes) {
  Model->SetChannelLayout(4);
  // Layout 4 shows three channels; the loops and the section check below count on that.
  ASSERT_EQ(Model->ChannelCount, 3);
  Model->SetActiveView(1);
  Model->SetSaveType(3);
  Model->SetTouchFormat(2);
  Model->SetS1PPort(1);
  GetMarkerProperties()->SetStimulusPrecision(11);
  MiscSetup->SetBeepWarningEnable(false);
  for (int i = 0; i < 3; ++i) {
    TView& view = *Model->GetView(i);
    TChannel& channel = *view.Channel;
    // Each channel gets values of its own: 4, 6 and 8 divisions, 2, 3 and 4 traces, 51, 61 and 71
    // points. A recall that mixed up channels would therefore not pass unnoticed.
    view.SetDivisions(4 + 2 * i);
    channel.SetTraceCount(2 + i);
    channel.Range->SetPoints(51 + 10 * i);
    channel.Range->SetStartFrequency(2e6 * (i + 1));
    // The data goes in after the number of points is set, and before the memory is stored from it.
    for (int p = 0; p < channel.Range->Count(); ++p) channel.Range->ScanPoint(p)->S11 = {0.1 * i, -0.25 + 0.001 * p};
    channel.Trace(1)->StoreDataToMemory();
    // Held, as a recalled sweep is, so its data stays what was saved.
    channel.Range->SetTriggerMode(TTriggerMode::Hold);
  }
  Model->GetView(1)->SetTitle("Канал два");
  Calibrate(*Model->GetChannel(0));

  ASSERT_TRUE(Model->SaveStateFile("RoundTrip", false));
  const std::string first = Bytes(StatePath("RoundTrip"));
  ASSERT_FALSE(first.empty());

  // The preset has to wipe the setup, and the checks after it prove that it did. Otherwise a
  // recall that did nothing would pass as well.
  Model->Preset();
  EXPECT_EQ(Model->ChannelLayout, 0);
  EXPECT_EQ(Model->SaveType, 1);
  EXPECT_EQ(Model->GetView(0)->Divisions, 10);
  EXPECT_EQ(Model->GetView(1)->Title, "");
  EXPECT_FALSE(Model->GetChannel(0)->Range->HasPathCorrection(0));

  ASSERT_TRUE(Model->RecallStateFile("RoundTrip"));
  EXPECT_EQ(Model->ChannelLayout, 4);
  EXPECT_EQ(Model->ActiveViewIndex, 1);
  EXPECT_EQ(Model->SaveType, 3);
  EXPECT_EQ(Model->GetView(1)->Title, "Канал два");
  EXPECT_TRUE(Model->GetChannel(0)->Range->HasPathCorrection(0));
  EXPECT_TRUE(Model->GetChannel(2)->Trace(1)->HasMemory());
  EXPECT_FALSE(MiscSetup->BeepWarningEnable);
  ASSERT_TRUE(Model->SaveStateFile("RoundTrip2", false));
  // Equal bytes compare every setting the file carries, including those that have no check of
  // their own above.
  EXPECT_EQ(Bytes(StatePath("RoundTrip2")), first);

  // Only the shown channels, in code page 1251 with CR LF.
  for (const std::string& section : Sections(StatePath("RoundTrip"))) {
    // For a sub-section such as "Channel1\Trace0" this keeps "Channel1". A name without a
    // backslash stays whole, because find then returns npos.
    const std::string top = section.substr(0, section.find('\\'));
    EXPECT_TRUE(top == "NWA State" || top == "Channel0" || top == "Channel1" || top == "Channel2") << section;
  }
  EXPECT_EQ(Sections(StatePath("RoundTrip")).front(), "NWA State");
  // The title's bytes are spelled out in the file's code page, since the literal used to set it is
  // encoded differently.
  EXPECT_NE(first.find("Title=\xCA\xE0\xED\xE0\xEB \xE4\xE2\xE0\r\n"), std::string::npos);
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] == '\n') {
      // The test for i > 0 keeps a line feed at the very start from reading before the string.
      // ASSERT ends the test at the first bad line end instead of reporting each one.
      ASSERT_TRUE(i > 0 && first[i - 1] == '\r') << "at " << i;
    }
  }

  // Recalled over sixteen changed channels: those beyond the file's take their defaults.
  Model->SetChannelLayout(15);
  // 12 is neither the default 10 nor one of the saved values 4, 6 and 8, so a channel that the
  // recall skipped would show.
  for (int i = 0; i < TMain::ViewCount; ++i) Model->GetView(i)->SetDivisions(12);
  ASSERT_TRUE(Model->RecallStateFile("RoundTrip"));
  EXPECT_EQ(Model->ChannelCount, 3);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Model->GetView(i)->Divisions, i < 3 ? 4 + 2 * i : 10) << i;
}

TEST_F(StateFileTest, TheSaveTypeDecidesWhetherCoefficientsAndDataComeBack) {
  const struct {
    int Type;
    bool Coefficients, Data;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  // The types combine two independent choices: 1 adds the coefficients, 2 adds the data, 3 has
  // both and 0 neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Model->Preset();
    // The reference is used again after the preset and after the recall, so the test relies on the
    // model keeping its channel objects through both.
    TChannel& channel = *Model->GetChannel(0);
    channel.SetTraceCount(2);
    channel.Range->ScanPoint(0)->S11 = {0.5, 0.25};
    // Memory is stored before the calibration, so it holds the data as set here.
    channel.Trace(1)->StoreDataToMemory();
    Calibrate(channel);
    // This comes after the preset, which puts the save type back to 1.
    Model->SetSaveType(c.Type);
    ASSERT_TRUE(Model->SaveStateFile("Types", false));

    // Away from the saved state: other data, one trace (its memory gone), calibrated anew.
    Model->Preset();
    channel.Range->ScanPoint(0)->S11 = {-1, -1};
    Calibrate(channel);
    ASSERT_TRUE(Model->RecallStateFile("Types"));
    EXPECT_EQ(Model->SaveType, c.Type);
    // A calibration is active just before the recall. For types 0 and 2 the recall must therefore
    // remove it, not merely fail to bring one back.
    EXPECT_EQ(channel.Range->HasPathCorrection(0), c.Coefficients);
    EXPECT_EQ(channel.Range->ScanPoint(0)->S11 == TComplex(0.5, 0.25), c.Data);
    // The number of traces comes back with every type. It is asserted because the next line reads
    // the second trace.
    ASSERT_EQ(channel.Count(), 2);
    EXPECT_EQ(channel.Trace(1)->HasMemory(), c.Data);
  }
}

TEST_F(StateFileTest, NamesGetTheStateFolderAndTheExtensionUnlessTheyHaveTheirOwn) {
  // A default setup writes nothing: one setting away from its default.
  Model->SetChannelLayout(1);
  ASSERT_TRUE(Model->SaveStateFile("State03", false));
  EXPECT_TRUE(fs::is_regular_file(GetStateFolder(false) + "State03.sta"));
  const std::string own = Dir.Path("elsewhere/setup.cfg");
  fs::create_directories(Dir.Path("elsewhere"));
  ASSERT_TRUE(Model->SaveStateFile(own, false));
  EXPECT_TRUE(fs::is_regular_file(own));
  // A name with an extension of its own keeps it: "setup.cfg" must not become "setup.cfg.sta".
  EXPECT_FALSE(fs::exists(own + ".sta"));
}

TEST_F(StateFileTest, AnExistingFileIsReplacedOnlyAfterYes) {
  Model->SetChannelLayout(2);
  ASSERT_TRUE(Model->SaveStateFile("State01", true));
  EXPECT_TRUE(Notifier.Questions.empty()) << "no file yet: no question";
  const std::string old = Bytes(StatePath("State01"));
  // The layout changes so that a save would write other bytes; a file replaced in spite of No
  // could not pass as the old one.
  Model->SetChannelLayout(3);

  const struct {
    bool English;
    const char* Text;
  } languages[] = {{true, "State01 already exists.\nDo you want to replace it ?"},
                   {false, "State01 уже существует.\nЗаменить его ?"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.English);
    // The question is asked once in each language. The expected caption goes through the same
    // translation as the program's, while the text is compared literally.
    Lang->UsesEnglish = language.English ? 1 : 0;
    Notifier.Questions.clear();
    Notifier.Answers = {TAnswer::No};
    EXPECT_FALSE(Model->SaveStateFile("State01", true));
    ASSERT_EQ(Notifier.Questions.size(), 1u);
    EXPECT_EQ(Notifier.Questions[0].Text, language.Text);
    EXPECT_EQ(Notifier.Questions[0].Caption, Lang->Translate("Save State"));
    EXPECT_EQ(Notifier.Questions[0].Icon, TMessageIcon::Warning);
    EXPECT_EQ(Bytes(StatePath("State01")), old);
    EXPECT_EQ(FilesInStateFolder(), 1) << "no temporary file left";
  }
  // Back to English before the remaining saves.
  Lang->UsesEnglish = 1;

  Notifier.Answers = {TAnswer::Yes};
  EXPECT_TRUE(Model->SaveStateFile("State01", true));
  // The bytes differ because the layout is now 3, where the old file was saved with 2.
  EXPECT_NE(Bytes(StatePath("State01")), old);
  Notifier.Questions.clear();
  // With false as the second argument an existing file is replaced without a question.
  EXPECT_TRUE(Model->SaveStateFile("State01", false));
  EXPECT_TRUE(Notifier.Questions.empty());
}

TEST_F(StateFileTest, AFailedWriteKeepsTheOldFileAndIsReportedOnce) {
  Model->SetChannelLayout(2);
  ASSERT_TRUE(Model->SaveStateFile("Kept", false));
  const std::string old = Bytes(StatePath("Kept"));
  // The new state differs from the saved one, so even a partly replaced file would be noticed.
  Model->SetChannelLayout(5);
  for (TFileStep failing : {TFileStep::Open, TFileStep::Write, TFileStep::Flush, TFileStep::Rename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    TFileFaults faults;
    // The hook is called for each file step: a non-zero errno makes that step fail, 0 lets it go
    // on. Failing at Open, Write, Flush and Rename in turn covers the save up to the moment the
    // new file takes the old one's place.
    faults.Inject = [failing](TFileStep step, const std::string&) { return step == failing ? EIO : 0; };
    TAppContext::Instance().Attach<TFileFaults>(&faults);
    Notifier.Boxes.clear();
    const bool saved = Model->SaveStateFile("Kept", false);
    // Detached before the checks, because a failing ASSERT leaves the test at once and the context
    // would keep a pointer to a destroyed local object.
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    EXPECT_FALSE(saved);
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Caption, "Error");
    EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(Bytes(StatePath("Kept")), old);
    // One file means that the temporary one was removed after the failure, whichever step failed.
    EXPECT_EQ(FilesInStateFolder(), 1);
  }
  // The remote caller gets the error instead of a message.
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  Notifier.Boxes.clear();
  // The same failure with Caller comes out as an exception, and no box may appear as well.
  // EXPECT_THROW does not leave the test, so the detaching below still runs.
  EXPECT_THROW(Model->SaveStateFile("Kept", false, TMain::TFileErrorTo::Caller), EFileError);
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_TRUE(Notifier.Boxes.empty());
  EXPECT_EQ(Bytes(StatePath("Kept")), old);
}

// A state of nothing but defaults is an empty file, never none: a recall by name refuses a
// name with no file, so a save followed by a recall of its name must always work.
TEST_F(StateFileTest, NothingToWriteLeavesAnEmptyFileThatRecallsEveryDefault) {
  Model->SetChannelLayout(2);
  ASSERT_TRUE(Model->SaveStateFile("Empty", false));
  // A non-empty file of the same name comes first, so the save of defaults has to replace it;
  // leaving the old contents in place would bring layout 2 back.
  ASSERT_FALSE(Bytes(StatePath("Empty")).empty());
  Model->Preset();
  ASSERT_TRUE(Model->SaveStateFile("Empty", false));
  // Asserted first, because file_size throws for a file that does not exist.
  ASSERT_TRUE(fs::is_regular_file(StatePath("Empty")));
  EXPECT_EQ(fs::file_size(StatePath("Empty")), 0u);
  EXPECT_EQ(FilesInStateFolder(), 1) << "no temporary file left";

  // Each setting checked below is moved off its default, so the values after the recall can only
  // come from the reset.
  Model->SetChannelLayout(6);
  Model->SetSaveType(0);
  Model->GetView(0)->SetDivisions(8);
  Model->GetChannel(0)->Range->SetPoints(401);
  ASSERT_TRUE(Model->RecallStateFile("Empty"));
  EXPECT_EQ(Model->ChannelLayout, 0);
  EXPECT_EQ(Model->SaveType, 1);
  EXPECT_EQ(Model->GetView(0)->Divisions, 10);
  EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 201);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

// The preset and the start's recall with no "Autorecall" file take every default and say
// nothing: only a recall asked for by name refuses a missing file.
TEST_F(StateFileTest, PresetAndTheStartsRecallWithoutAFileTakeEveryDefaultSilently) {
  // Both calls take no arguments and return nothing, so one loop can run them through member
  // pointers and hold them to the same checks.
  const std::pair<const char*, void (TMain::*)()> recalls[] = {{"preset", &TMain::Preset},
                                                               {"autorecall", &TMain::RecallAutorecallState}};
  for (const auto& [name, recall] : recalls) {
    SCOPED_TRACE(name);
    Model->SetChannelLayout(6);
    Model->SetSaveType(0);
    Model->GetView(0)->SetDivisions(8);
    Model->GetChannel(0)->Range->SetPoints(401);
    Calibrate(*Model->GetChannel(0));
    ((*Model).*recall)();
    EXPECT_EQ(Model->ChannelLayout, 0);
    EXPECT_EQ(Model->SaveType, 1);
    EXPECT_EQ(Model->GetView(0)->Divisions, 10);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 201);
    EXPECT_FALSE(Model->GetChannel(0)->Range->HasPathCorrection(0));
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_TRUE(Notifier.Boxes.empty());
  }
  // The recall must not leave a file behind where there was none.
  EXPECT_FALSE(fs::exists(GetStateFolder(false) + "Autorecall.sta"));
}

// A file with text but no section a state is made of is no state: the recall refuses it,
// naming the file in the box of refused loads, and no setting changes; the start's
// "Autorecall" of such a file starts as with no file, with a line in the start-up trace
// and one notice, which holds nobody. Blanks alone are the preset's state; one channel's
// section, or a sub-section alone, is a state.
TEST_F(StateFileTest, AFileWithoutAStateSectionIsRefusedAndTheAutorecallStartsAsWithout) {
  fs::create_directories(GetStateFolder(true));
  // The text starts with the quote that closes the path, because the checks put the path in front
  // of it.
  const std::string reason = "\": it holds no state section ([NWA State] or [Channel<n>])";
  // The later entries are near misses: channel 16 is one past the last, "Channel01" has a leading
  // zero, and "NWA State1" has a digit too many. Section names must match exactly to make the file
  // a state.
  for (const std::string text : {"1e9,0.5,0\r\n", "; comment\r\n", "[Limit Line Data]\r\nCount=0\r\n",
                                 "[Channel16]\r\nPoints=51\r\n", "[Channel01]\r\n", "[NWA State1]\r\n"}) {
    SCOPED_TRACE(text);
    SaveFileBytes(StatePath("Foreign"), text);
    // Layout 6 and 401 points differ from the defaults 0 and 201. The refused recall must leave 6
    // and 401, while the Autorecall of the same text must end at 0 and 201.
    Model->SetChannelLayout(6);
    Model->GetChannel(0)->Range->SetPoints(401);
    Notifier.Boxes.clear();
    EXPECT_FALSE(Model->RecallStateFile("Foreign"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Cannot read file \"" + StatePath("Foreign") + reason});
    EXPECT_EQ(Notifier.Boxes[0].Caption, "Load Refused");
    EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Warning);
    // A remote caller gets EFileRefused, a different type from the EFileMissing of a name with no
    // file.
    EXPECT_THROW(Model->RecallStateFile("Foreign", TMain::TFileErrorTo::Caller), EFileRefused);
    EXPECT_EQ(Model->ChannelLayout, 6);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 401);

    SaveFileBytes(StatePath("Autorecall"), text);
    Notifier.Boxes.clear();
    Notifier.Notices.clear();
    Model->RecallAutorecallState();
    EXPECT_EQ(Model->ChannelLayout, 0);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 201);
    EXPECT_TRUE(Trace.Has("Autorecall refused: Cannot read file \"" + StatePath("Autorecall") + reason));
    EXPECT_EQ(Notifier.Notices, std::vector<std::string>{"The start-up state was not recalled. Cannot read file \"" +
                                                         StatePath("Autorecall") + reason +
                                                         ". The program starts as after Preset."});
    EXPECT_TRUE(Notifier.Boxes.empty());
  }
  const struct {
    std::string Text;
    int Points;
  } states[] = {
      {" \t\r\n\r\n", 201},
      {"[Channel0]\r\nPoints=51\r\n", 51},
      {"[Channel15]\r\n", 201},
      {"[Channel1\\Trace0]\r\n", 201},
      {"[NWA State]\r\n", 201},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.Text);
    SaveFileBytes(StatePath("Kept"), state.Text);
    Model->SetChannelLayout(6);
    Model->GetChannel(0)->Range->SetPoints(401);
    EXPECT_TRUE(Model->RecallStateFile("Kept"));
    // None of these texts names a layout, so a recall that is accepted resets it to 0. Points come
    // from the file just where it gives them, 51 in the second case, and are 201 in the others.
    EXPECT_EQ(Model->ChannelLayout, 0);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), state.Points);
  }
}

// A copy of a state cut anywhere but right after a line end lost what followed, or the
// rest of a value's digits: it is refused, naming the file, and no setting changes; the
// Autorecall of one starts as with no file. A last line without its line end is such a
// cut, even when what stands of it is whole. Blanks after the last line end are no line,
// and a file of LF, or of CR, line ends throughout is whole.
TEST_F(StateFileTest, AStateCutInsideALineIsRefused) {
  fs::create_directories(GetStateFolder(true));
  // The head consists of whole lines and sets layout 2. If a refused file were applied up to the
  // cut, the layout would turn from 6 to 2.
  const std::string head = "[NWA State]\r\nChannelLayout=2\r\n\r\n[Channel0]\r\n";
  const std::string reason = "\": it ends inside a line: the file was cut short, or its last line has no line end";
  // "Points=5" is the treacherous case: it reads as a valid number, though it may be what is left
  // of 51. In a file with CR LF ends a final CR alone counts as half a line end, with or without
  // blanks after it.
  for (const std::string cut : {"Frequency", "[Chann", "[Channel1", "Points", "Points=5", "Points=51", "[Channel1]",
                                "; saved by hand", "Points=51\r", "Points=51\r  "}) {
    SCOPED_TRACE(cut);
    SaveFileBytes(StatePath("Cut"), head + cut);
    Model->SetChannelLayout(6);
    Model->GetChannel(0)->Range->SetPoints(401);
    Notifier.Boxes.clear();
    EXPECT_FALSE(Model->RecallStateFile("Cut"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Cannot read file \"" + StatePath("Cut") + reason});
    EXPECT_EQ(Model->ChannelLayout, 6);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 401);

    SaveFileBytes(StatePath("Autorecall"), head + cut);
    Model->RecallAutorecallState();
    // The layout was still 6 after the refusal above, so 0 shows that the start-up recall went to
    // the defaults rather than leaving things alone.
    EXPECT_EQ(Model->ChannelLayout, 0);
    EXPECT_TRUE(Trace.Has("Autorecall refused: Cannot read file \"" + StatePath("Autorecall") + reason));
  }
  const struct {
    const char* Name;
    std::string Text;
    int Points;
  } wholes[] = {
      {"ended", head + "Points=51\r\n", 51},
      {"blank lines after", head + "Points=51\r\n\r\n \t\r\n", 51},
      {"blanks after", head + "Points=51\r\n  ", 51},
      {"a header last", head + "Points=51\r\n[Channel1]\r\n", 51},
      {"LF line ends throughout", "[NWA State]\nChannelLayout=2\n\n[Channel0]\nPoints=51\n", 51},
      {"CR line ends throughout", "[NWA State]\rChannelLayout=2\r\r[Channel0]\rPoints=51\r", 51},
      {"the last line LF-ended", head + "Points=51\n", 51},
  };
  for (const auto& whole : wholes) {
    SCOPED_TRACE(whole.Name);
    SaveFileBytes(StatePath("Whole"), whole.Text);
    Model->SetChannelLayout(6);
    EXPECT_TRUE(Model->RecallStateFile("Whole"));
    EXPECT_EQ(Model->ChannelLayout, 2);
    EXPECT_EQ(Model->GetChannel(0)->Range->Count(), whole.Points);
  }
}

TEST_F(StateFileTest, AnUnreadableFileChangesNothingAndAMissingOneOnlyWhenDefaultsAreAsked) {
  Model->SetChannelLayout(2);
  // A good file is saved first, so the recalls in the loop can fail for no reason but the injected
  // one.
  ASSERT_TRUE(Model->SaveStateFile("Unreadable", false));
  Model->SetChannelLayout(6);
  Model->SetSaveType(0);
  Model->GetView(0)->SetDivisions(8);
  for (TFileStep failing : {TFileStep::Open, TFileStep::Read}) {
    SCOPED_TRACE(static_cast<int>(failing));
    TFileFaults faults;
    faults.Inject = [failing](TFileStep step, const std::string&) { return step == failing ? EIO : 0; };
    TAppContext::Instance().Attach<TFileFaults>(&faults);
    Notifier.Boxes.clear();
    EXPECT_FALSE(Model->RecallStateFile("Unreadable"));
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    // One box for the operator, and the settings below stay as they were: the file has to be read
    // completely before the first setting is applied.
    EXPECT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Model->ChannelLayout, 6);
    EXPECT_EQ(Model->SaveType, 0);
    EXPECT_EQ(Model->GetView(0)->Divisions, 8);
  }

  // A name with no file, and the empty name: refused, named, nothing changed.
  for (const char* name : {"NoSuchState", ""}) {
    SCOPED_TRACE(name);
    Notifier.Boxes.clear();
    EXPECT_FALSE(Model->RecallStateFile(name));
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    // The path is looked for inside the text, so the message must name the full path made from the
    // name, for the empty name too.
    EXPECT_NE(Notifier.Boxes[0].Text.find(StatePath(name)), std::string::npos) << Notifier.Boxes[0].Text;
    EXPECT_EQ(Model->ChannelLayout, 6);
    try {
      Model->RecallStateFile(name, TMain::TFileErrorTo::Caller);
      // Reached when nothing was thrown. The try block is used instead of EXPECT_THROW because the
      // path carried by the exception is checked as well.
      ADD_FAILURE() << "not refused";
    } catch (const EFileMissing& e) {
      EXPECT_EQ(e.Path, StatePath(name));
    }
    EXPECT_EQ(Model->ChannelLayout, 6);
  }
  // Asked for defaults, the same name gives every default, silently.
  Notifier.Boxes.clear();
  // The last argument turns a missing file from a refusal into a successful recall of the
  // defaults, so the call returns true.
  EXPECT_TRUE(Model->RecallStateFile("NoSuchState", TMain::TFileErrorTo::Operator, TMain::TMissingState::Defaults));
  EXPECT_TRUE(Notifier.Boxes.empty());
  EXPECT_EQ(Model->ChannelLayout, 0);
  EXPECT_EQ(Model->SaveType, 1);
  EXPECT_EQ(Model->GetView(0)->Divisions, 10);
}

// A file that is there when anyone looks but gone when the recall opens it (a script that
// rotates its state files): the read's own answer refuses it, and the points and the
// calibration stay. The same file read for defaults is every default.
TEST_F(StateFileTest, AFileThatVanishesBeforeTheReadIsRefusedAndChangesNothing) {
  Model->GetChannel(0)->Range->SetPoints(401);
  ASSERT_TRUE(Model->SaveStateFile("Rotated", false));
  ASSERT_TRUE(fs::is_regular_file(StatePath("Rotated")));
  // The file holds 401 points and the model now has 51, which tells a refused recall from a
  // completed one. The calibration follows, since it is built over the new sweep.
  Model->GetChannel(0)->Range->SetPoints(51);
  Calibrate(*Model->GetChannel(0));
  TFileFaults faults;
  const std::string path = StatePath("Rotated");
  faults.Inject = [path](TFileStep step, const std::string& at) {
    // Just the opening of this one path fails, with the error of a file that is not there,
    // although the file still exists on disk. A check for existence ahead of the read would
    // therefore not notice it.
    return step == TFileStep::Open && at == path ? ENOENT : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  Notifier.Boxes.clear();
  EXPECT_FALSE(Model->RecallStateFile("Rotated"));
  EXPECT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_THROW(Model->RecallStateFile("Rotated", TMain::TFileErrorTo::Caller), EFileMissing);
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 51);
  EXPECT_TRUE(Model->GetChannel(0)->Range->HasPathCorrection(0));
  EXPECT_TRUE(Model->GetChannel(0)->Range->CorrectionEnabled);
  // Once it is back, it recalls.
  EXPECT_TRUE(Model->RecallStateFile("Rotated"));
  // The count goes from 51 to 401, so this recall really read the file.
  EXPECT_EQ(Model->GetChannel(0)->Range->Count(), 401);
}

// In Russian the reasons of file errors are Russian: a save failing with each of them, and
// a recall of a name with no file.
TEST_F(StateFileTest, FileErrorsNameTheirReasonInTheOperatorsLanguage) {
  Lang->UsesEnglish = 0;
  Lang->LoadTable(TResourceFile("ENGLISH").Bytes());
  const std::pair<int, const char*> reasons[] = {
      {ENOENT, "Нет файла или папки"},
      {ENOTDIR, "Не папка"},
      {EISDIR, "Это папка"},
      {EACCES, "Нет доступа"},
      {EPERM, "Операция запрещена"},
      {EROFS, "Диск только для чтения"},
      {ENOSPC, "Нет места на диске"},
      {EDQUOT, "Превышена квота диска"},
      {EEXIST, "Файл существует"},
      {ENAMETOOLONG, "Слишком длинное имя"},
      {ELOOP, "Слишком много уровней ссылок"},
      {EMFILE, "Лимит файлов"},
      {ENFILE, "Лимит открытых файлов в системе"},
      {EIO, "Ошибка ввода-вывода"},
      {EFBIG, "Файл слишком велик"},
      {EBUSY, "Устройство занято"},
  };
  const std::string prefix = "Не удалось записать файл \"" + MakeStatePath("Kept", false) + "\": ";
  for (const auto& [code, reason] : reasons) {
    SCOPED_TRACE(code);
    TFileFaults faults;
    // The copy in the capture list is needed because a structured binding could not be captured by
    // its plain name before C++20.
    faults.Inject = [code = code](TFileStep step, const std::string&) { return step == TFileStep::Write ? code : 0; };
    TAppContext::Instance().Attach<TFileFaults>(&faults);
    Notifier.Boxes.clear();
    EXPECT_FALSE(Model->SaveStateFile("Kept", false));
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Text, prefix + reason);
  }
  // Any other reason keeps the system's text.
  TFileFaults faults;
  // ETXTBSY is not among the reasons above, so it stands for the errors without a translation.
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ETXTBSY : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  Notifier.Boxes.clear();
  EXPECT_FALSE(Model->SaveStateFile("Kept", false));
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  // The expected text comes from strerror rather than a literal, so it follows whatever wording
  // the system uses.
  EXPECT_EQ(Notifier.Boxes[0].Text, prefix + std::strerror(ETXTBSY));

  Notifier.Boxes.clear();
  EXPECT_FALSE(Model->RecallStateFile("Gone"));
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  // A failed read has its own beginning of the sentence but shares the reasons with a failed
  // write.
  EXPECT_EQ(Notifier.Boxes[0].Text,
            "Не удалось прочитать файл \"" + MakeStatePath("Gone", false) + "\": Нет файла или папки");
}

TEST_F(StateFileTest, DamagedValuesPassThroughTheSettersRules) {
  fs::create_directories(GetStateFolder(true));
  // Each bad line breaks a different rule: text outside a section, a number out of range, a word
  // in place of a number, an unknown key. None of them may stop the good title at the end from
  // being read.
  const std::string text =
      "garbage before any section\r\n"
      "[NWA State]\r\n"
      "SaveType=7\r\n"
      "TouchFormat=abc\r\n"
      "S1PPort=5\r\n"
      "ChannelLayout=99\r\n"
      "ActiveViewIndex=-5\r\n"
      "TriggerSource=9\r\n"
      "Unknown=1\r\n"
      "StimulusPrecision=400\r\n"
      "\r\n"
      "[Channel1]\r\n"
      "Divisions=oops\r\n"
      "Title=\xCA\xE0\xED\xE0\xEB\r\n";
  SaveFileBytes(StatePath("Damaged"), text);
  // Set to 2, which is not the default 1, to show that a refused type leaves the current value
  // standing instead of resetting it.
  Model->SetSaveType(2);
  ASSERT_TRUE(Model->RecallStateFile("Damaged"));
  EXPECT_EQ(Model->SaveType, 2) << "a type outside 0..3 is refused";
  EXPECT_EQ(Model->TouchFormat, 0);
  EXPECT_EQ(Model->S1PPort, 0);
  // Out-of-range numbers are not all treated alike: 99 lands on layout 15, -5 on view 0 and 400 on
  // a precision of 13, while the save type above kept its old value.
  EXPECT_EQ(Model->ChannelLayout, 15);
  EXPECT_EQ(Model->ActiveViewIndex, 0);
  EXPECT_EQ(Scanner->TriggerSource, TTriggerSource::Internal);
  EXPECT_EQ(GetMarkerProperties()->StimulusPrecision, 13);
  EXPECT_EQ(Model->GetView(1)->Divisions, 10);
  EXPECT_EQ(Model->GetView(1)->Title, "Канал");
}

TEST_F(StateFileTest, StoredChoiceSettersWriteTheirKeys) {
  Model->SetSaveType(2);
  EXPECT_TRUE(Keys.Checked(KeyId::btSaveTypeStateTrace));
  Model->SetTouchType(0);
  EXPECT_TRUE(Keys.Checked(KeyId::btTouchTypeS1P));
  // The port matters for the one-port type, so its key is enabled with S1P and disabled with S2P.
  EXPECT_TRUE(Keys.Enabled(KeyId::btS1PPort));
  Model->SetTouchType(1);
  EXPECT_TRUE(Keys.Checked(KeyId::btTouchTypeS2P));
  EXPECT_FALSE(Keys.Enabled(KeyId::btS1PPort));
  Model->SetTouchFormat(1);
  EXPECT_TRUE(Keys.Checked(KeyId::btTouchFormatMA));
  Model->SetS1PPort(1);
  // The stored port counts from 0 and the key shows it from 1, so 1 appears as "2".
  EXPECT_EQ(Keys.SubCaption(KeyId::btS1PPort), "2");
  Model->SetDisplayUpdate(false);
  EXPECT_EQ(Keys.SubCaption(KeyId::btDisplayUpdate), "OFF");
  // Switching the update off shows in two places, the key's caption and a status panel, and both
  // must follow when it is switched on again.
  EXPECT_TRUE(Model->Panel(TStatusPanel::UpdateOff).Visible);
  Model->SetDisplayUpdate(true);
  EXPECT_EQ(Keys.SubCaption(KeyId::btDisplayUpdate), "ON");
  EXPECT_FALSE(Model->Panel(TStatusPanel::UpdateOff).Visible);
}

TEST_F(StateFileTest, PresetRunsItsStepsInOrderAndLeavesTheDisplayAlone) {
  std::vector<std::string> steps;
  // The handlers record the order by looking at what later steps have not touched yet. StepAtt
  // still at 3 means that the service settings have not been reset when the synthesizer is called.
  Synt716->OnShowValues = [&] { steps.push_back(Service->StepAtt == 3 ? "synthesizer" : "synthesizer late"); };
  Service->StepAtt = 3;
  Service->AttControl = 1;
  Service->OnChange = [&](TObject*) {
    // The service event must come while the calibrator still has state 1, and the marker event,
    // which stands for the recall, once it is 0. The calibrator's reset therefore lies between the
    // two.
    steps.push_back(Model->Calibrator->State == 1 ? "service" : "service late");
  };
  Model->Calibrator->State = 1;
  Model->ShowCalProgress(true);
  // The precision is changed before the handler is attached, so this change is not recorded; the
  // recall's return to the default is what fires it.
  GetMarkerProperties()->SetStimulusPrecision(12);
  GetMarkerProperties()->OnChange = [&](TObject*) {
    steps.push_back(Model->Calibrator->State == 0 ? "recall" : "recall early");
  };
  Scanner->SetTriggerSource(TTriggerSource::Bus);
  Scanner->SetReferenceSource(1);
  Scanner->SetRFOut(0);
  MiscSetup->SetBeepCompleteEnable(false);
  // The one setting here that the preset must leave as it is, unlike the trigger, reference,
  // output and beep settings above.
  DisplayProperties->SetGridColor(RGBColor(10, 20, 30));

  Model->Preset();
  EXPECT_EQ(steps, (std::vector<std::string>{"synthesizer", "service", "recall"}));
  EXPECT_EQ(Model->Calibrator->State, 0);
  EXPECT_FALSE(Model->Panel(TStatusPanel::CalProgress).Visible);
  EXPECT_EQ(Service->StepAtt, 10);
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_EQ(Scanner->TriggerSource, TTriggerSource::Internal);
  EXPECT_EQ(Scanner->ReferenceSource, 0);
  EXPECT_EQ(Scanner->RFOut, 1);
  EXPECT_TRUE(MiscSetup->BeepCompleteEnable);
  EXPECT_EQ(DisplayProperties->GridColor, RGBColor(10, 20, 30));
  // Nothing to reset: no second service event.
  steps.clear();
  // A new handler is needed because StepAtt is now 10, and the first one would report "synthesizer
  // late".
  Synt716->OnShowValues = [&] { steps.push_back("synthesizer"); };
  Model->Preset();
  // The synthesizer step runs at every preset, while the service and marker events fire when
  // something really changes, so the second preset leaves a single entry.
  EXPECT_EQ(steps, (std::vector<std::string>{"synthesizer"}));
}

}  // namespace
