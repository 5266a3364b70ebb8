// The stimulus, sweep, segment, trigger and averaging keys over the main window's model on
// the demo instrument (model row 3): what each step proposes and what the range keeps of a
// committed value, the radio pages, and the segment page with its editor, its bottom panel
// and its file keys on a recording dialog service.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "core/NumberText.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "tests/support/ModelRow.h"
#include "tests/support/RecordingKeyServices.h"
#include "tests/ui/keys/FileRequestChecks.h"
#include "tests/ui/keys/RowKeysFixture.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/BottomPanel.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"
#include "ui/model/keys/StimulusKeys.h"

namespace {

// Drives the stimulus and trigger keys through their bindings and reads the outcome back from the
// range, scanner, trace and view of a live model. Step asks what a key would propose, while Commit
// writes a value and returns what the model kept; they are tested apart because a proposal may lie
// outside the limits that the commit then applies. The segment tests add a fake grid editor, whose
// call log shows what the keys did to it, and a recording dialog service, whose During callback
// runs while a file dialog is open.
class StimulusTriggerKeysTest : public RowKeysTest {
 protected:
  void SetUp() override {
    RowKeysTest::SetUp();
    // Attached after the base set-up and detached before the base tear-down, so the model points
    // at the fake only between the two.
    Model->SegmEdit1 = &Segments;
  }
  void TearDown() override {
    Model->SegmEdit1 = nullptr;
    RowKeysTest::TearDown();
  }

  // Reads back through the same binding, so the result is what the model kept and not what was
  // typed: 201.9 points come back as 201.
  double Commit(KeyId key, double value) {
    Bindings.SetValue(Context(), key, value);
    return Bindings.GetValue(Context(), key);
  }

  TFakeSegmEdit Segments;
};

// --- Steps and commits ----------------------------------------------------------------------------

TEST_F(StimulusTriggerKeysTest, StepsProposeWithinTheirLimits) {
  // Raised before the limit is read, since the axis maximum follows it. CW Freq does not: its case
  // below still stops at 3.2e9.
  PowerModule->MaxCalFrequency = 3.5e9;  // the calibration reaches above the instrument
  const double axisMax = Range().GetAxisMaxLimit();
  ASSERT_DOUBLE_EQ(axisMax, 3.5e9);
  // Some proposals pass the limit on purpose, as only the commit clamps them. IF Bandwidth steps
  // by a factor of 3.5, so 30000 proposes 105000, and a rate of -10 still divides just once: 100 /
  // 3.5. Meas Delay likewise proposes 0.300005, which the commit test below brings back to 0.3.
  const TStepCase cases[] = {
      {"Stop at the lower limit", KeyId::btStop, 3e5, -10, 3e5},
      {"Start at the upper limit", KeyId::btStart, axisMax, 1, axisMax},
      {"Center up to the range's maximum", KeyId::btCenter, 3.1e9, 10, axisMax},
      {"Stop up to the range's maximum", KeyId::btStop, 3.1e9, 10, axisMax},
      {"Span at 0 down", KeyId::btSpan, 0, -1, 0},
      {"Span below 0", KeyId::btSpan, 5, -10, 0},
      {"Span up to max - min", KeyId::btSpan, 3.4e9, 10, axisMax - 3e5},
      {"CW Freq stops at the instrument", KeyId::btFixFreq, 3.1e9, 10, 3.2e9},
      {"CW Freq stops at its minimum", KeyId::btFixFreq, 3e5, -10, 3e5},
      {"Meas Delay adds 5 us", KeyId::btDelay, 0.3, 1, 0.300005},
      {"Power by 1 dB", KeyId::btPower, -10, -1, -11},
      {"Slope by 0.1", KeyId::btSlope, 0.5, 1, 0.6},
      {"Points at the top", KeyId::btPoints, 10001, 1, 10001},
      {"Points at the bottom", KeyId::btPoints, 3, -10, 2},
      {"IF Bandwidth up", KeyId::btIFBW, 10, 1, 35},
      {"IF Bandwidth ten down is one step", KeyId::btIFBW, 100, -10, 100 / 3.5},
      {"IF Bandwidth up at the maximum", KeyId::btIFBW, 30000, 1, 105000},
      {"Avg Factor by one", KeyId::btAverFactor, 10, -1, 9},
      {"Smo Aperture below its minimum", KeyId::btSmoAperture, 0.01, -1, -0.99},
  };
  for (const TStepCase& c : cases) {
    // The tolerance is relative above 1 and a flat 1e-9 below it, so the cases that propose 0
    // still have slack while 3.5e9 is held to 3.5.
    EXPECT_NEAR(Step(c.Key, c.From, c.Rate), c.Proposed, 1e-9 * std::max(1.0, std::abs(c.Proposed))) << c.Name;
  }
  // A linear frequency step of the axis: kind 0, no doubled minimum step.
  EXPECT_DOUBLE_EQ(Step(KeyId::btStart, 1e9, 1), KindStep(1e9, 1, 0, false));
  // Span differs from Start only in the last argument, which asks for the doubled minimum step.
  EXPECT_DOUBLE_EQ(Step(KeyId::btSpan, 1e9, 1), KindStep(1e9, 1, 0, true));
  // "Points" moves on the point-count series, as an integer.
  double points = 201;
  // Changes points in place. The expected value comes from the series itself, cut to a whole
  // number, so no point count is written down here.
  IncrementPointCount(points, 1);
  EXPECT_DOUBLE_EQ(Step(KeyId::btPoints, 201, 1), std::trunc(points));
}

// Kept has to be positive: the tolerance is 1e-9 times it, and a negative tolerance would fail
// even on an exact match.
struct TCommitCase {
  const char* Name;
  KeyId Key;
  double Typed;
  double Kept;
};

// Points and the averaging factor lose their fraction before the limits apply. IF Bandwidth
// instead lands on a value the instrument has: both 35, a step up from 10, and 28.57, a step down
// from 100, are kept as 30.
TEST_F(StimulusTriggerKeysTest, CommittedValuesAreTruncatedAndClampedByTheModel) {
  const TCommitCase cases[] = {
      {"Points 201.9", KeyId::btPoints, 201.9, 201},
      {"Points 1e12", KeyId::btPoints, 1e12, 10001},
      {"Points -5", KeyId::btPoints, -5, 2},
      {"Meas Delay past its maximum", KeyId::btDelay, 0.300005, 0.3},
      {"IF Bandwidth 35 Hz", KeyId::btIFBW, 35, 30},
      {"IF Bandwidth 28.6 Hz", KeyId::btIFBW, 100 / 3.5, 30},
      {"IF Bandwidth above the instrument", KeyId::btIFBW, 105000, 30000},
      {"Avg Factor 1500", KeyId::btAverFactor, 1500, 999},
      {"Avg Factor -3", KeyId::btAverFactor, -3, 1},
      {"Avg Factor 201.9", KeyId::btAverFactor, 201.9, 201},
      {"Avg Factor 1e12", KeyId::btAverFactor, 1e12, 999},
      {"Smo Aperture below", KeyId::btSmoAperture, -0.99, 0.01},
      {"Smo Aperture above", KeyId::btSmoAperture, 21, 20},
  };
  for (const TCommitCase& c : cases) EXPECT_NEAR(Commit(c.Key, c.Typed), c.Kept, 1e-9 * c.Kept) << c.Name;

  // What no one could type commits nothing.
  const double before = Commit(KeyId::btStop, 2e9);
  // NaN fails every ordered comparison, so a plain clamp could let it through, and infinity would
  // clamp to the maximum. Both must leave the old value alone instead.
  for (double junk : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_DOUBLE_EQ(Commit(KeyId::btStop, junk), before);
    // 999 is what the last averaging case of the table left in the range. A new averaging case
    // added after it would change this number.
    EXPECT_DOUBLE_EQ(Commit(KeyId::btAverFactor, junk), 999);
  }
}

TEST_F(StimulusTriggerKeysTest, KeyFlagsFollowTheirKeys) {
  // The flags are independent of each other: Meas Delay is delayed but not big, IF Bandwidth is
  // big but not delayed, and Points is both without taking suffixes.
  struct TFlags {
    KeyId Key;
    bool UseSufficses, DelayedIncrement, BigValue;
  };
  const TFlags cases[] = {
      {KeyId::btStart, true, true, true},       {KeyId::btStop, true, true, true},
      {KeyId::btCenter, true, true, true},      {KeyId::btSpan, true, true, true},
      {KeyId::btPoints, false, true, true},     {KeyId::btFixFreq, true, true, true},
      {KeyId::btDelay, true, true, false},      {KeyId::btPower, true, false, false},
      {KeyId::btSlope, true, false, false},     {KeyId::btIFBW, true, false, true},
      {KeyId::btAverFactor, true, false, false}, {KeyId::btSmoAperture, false, false, false},
  };
  for (const TFlags& c : cases) {
    const TValueBinding& b = Bindings.Of(c.Key).Value;
    EXPECT_EQ(b.UseSufficses, c.UseSufficses) << KeyInfo(c.Key).Name;
    EXPECT_EQ(b.DelayedIncrement, c.DelayedIncrement) << KeyInfo(c.Key).Name;
    EXPECT_EQ(b.BigValue, c.BigValue) << KeyInfo(c.Key).Name;
  }
}

// --- Radio pages and plain keys ---------------------------------------------------------------------

TEST_F(StimulusTriggerKeysTest, RadioKeysSetByPositionAndGoBackAPage) {
  Click(KeyId::btPow);
  EXPECT_EQ(Range().SweepType, TSweepType::Power);
  // Choosing a sweep type also leaves its page, so the parent page is on top again without a
  // separate key.
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbStimulus);
  Click(KeyId::btLog);
  EXPECT_EQ(Range().SweepType, TSweepType::Log);

  // The trigger source is held by the scanner, while the trigger mode is held by the channel's
  // range, hence the two places checked.
  TScanner& scanner = *ScannerModule->Scanner;
  Click(KeyId::btBus);
  EXPECT_EQ(scanner.TriggerSource, TTriggerSource::Bus);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbTrigger);

  Click(KeyId::btSingle);
  EXPECT_EQ(Range().TriggerMode, TTriggerMode::Single);
  Click(KeyId::btHold);
  EXPECT_EQ(Range().TriggerMode, TTriggerMode::Hold);
  Click(KeyId::btContinuous);
  EXPECT_EQ(Range().TriggerMode, TTriggerMode::Continuous);
}

TEST_F(StimulusTriggerKeysTest, AllChannelKeysReachTheHiddenChannelsToo) {
  Model->SetChannelLayout(0);
  Click(KeyId::btHoldAll);
  // Runs to ViewCount and not to the number of channels on display, so the hidden ones are checked
  // as well.
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Model->GetChannel(i)->Range->TriggerMode, TTriggerMode::Hold) << i;
  // Follows the hold, so Continuous in a channel cannot be a leftover from its start state.
  Click(KeyId::btContinuousAll);
  for (int i = 0; i < TMain::ViewCount; ++i) {
    EXPECT_EQ(Model->GetChannel(i)->Range->TriggerMode, TTriggerMode::Continuous) << i;
  }
}

TEST_F(StimulusTriggerKeysTest, RestartAbortsThenStartsACycle) {
  TScanner& scanner = *ScannerModule->Scanner;
  scanner.SetTriggerSource(TTriggerSource::Bus);
  // Starts from a state other than Hold, so that the abort shows up as a state change.
  scanner.SetTriggerState(TTriggerState::Waiting);
  std::vector<std::string> events;
  // The handlers already installed are kept and called from the recording ones, so the rest of the
  // model still reacts as usual.
  auto states = scanner.OnTriggerStateChange;
  auto cycles = scanner.OnCycleStart;
  scanner.OnTriggerStateChange = [&](TObject* s) {
    events.push_back("state " + std::to_string(static_cast<int>(scanner.TriggerState)));
    if (states) states(s);
  };
  scanner.OnCycleStart = [&](TObject* s) {
    events.push_back("cycle");
    if (cycles) cycles(s);
  };
  Click(KeyId::btRestart);
  // The recording handlers capture locals by reference, so they must be gone before this test
  // returns; a later event would otherwise reach dead variables.
  scanner.OnTriggerStateChange = states;
  scanner.OnCycleStart = cycles;
  // Stops the test before front and back are taken from an empty list. Only the first and last
  // events are pinned; further state changes in between are allowed.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "state " + std::to_string(static_cast<int>(TTriggerState::Hold)));
  EXPECT_EQ(events.back(), "cycle");
}

TEST_F(StimulusTriggerKeysTest, TogglesInvertTheirFlag) {
  TTrace& trace = *Model->ActiveTrace();
  TView& view = *Model->GetView(0);
  // The start values are read and not assumed, so the test holds whatever the defaults are.
  const bool slope = Range().PowerSlopeEnable, averaging = Range().AverageEnabled, smoothing = trace.Smoothing;
  // Compared with 0 to get a plain on or off, since only that has to flip.
  const bool order = view.ShowSegmBaseOrder != 0;
  for (KeyId key : {KeyId::btSlopeEnable, KeyId::btAverEnabled, KeyId::btSmoothing, KeyId::btSegmDisplay}) Click(key);
  EXPECT_NE(Range().PowerSlopeEnable, slope);
  EXPECT_NE(Range().AverageEnabled, averaging);
  EXPECT_NE(trace.Smoothing, smoothing);
  EXPECT_NE(view.ShowSegmBaseOrder != 0, order);
}

// --- The segment page ------------------------------------------------------------------------------

TEST_F(StimulusTriggerKeysTest, SegmentKeysEditTheSelectedSegmentAndGiveTheGridTheFocus) {
  ASSERT_TRUE(Range().InsertSegment(0));
  ASSERT_TRUE(Range().InsertSegment(1));
  // Two inserts make three because a fresh range already has one segment.
  ASSERT_EQ(Range().GetSegmentCount(), 3);
  // Taken before the key is clicked, because the insert shifts the segments that follow.
  const double secondStop = Range().GetSegmentStop(1);
  // Rows count from 0, so row 1 is the second segment and the new one must appear at index 2.
  Segments.Row = 1;
  Click(KeyId::btSegmAdd);
  ASSERT_EQ(Range().GetSegmentCount(), 4);
  EXPECT_DOUBLE_EQ(Range().GetSegmentStart(2), secondStop);  // right after segment 2
  EXPECT_EQ(Segments.Calls.back(), "focus");

  const struct {
    KeyId Key;
    // A pointer to member lets one loop check a different flag of the range for each key.
    bool TScanRange::*Flag;
  } toggles[] = {{KeyId::btSegmMode, &TScanRange::SegmCenterPriority},
                 {KeyId::btListIFBW, &TScanRange::ListIFBW},
                 {KeyId::btListPower, &TScanRange::ListPower},
                 {KeyId::btListDelay, &TScanRange::ListDelay}};
  for (const auto& t : toggles) {
    const bool before = Range().*t.Flag;
    // Cleared for each key, so the comparison below proves exactly one focus call per click.
    Segments.Calls.clear();
    Click(t.Key);
    EXPECT_NE(Range().*t.Flag, before) << KeyInfo(t.Key).Name;
    EXPECT_EQ(Segments.Calls, std::vector<std::string>{"focus"}) << KeyInfo(t.Key).Name;
  }

  Click(KeyId::btSegmDelete);
  EXPECT_EQ(Range().GetSegmentCount(), 3);
  while (Range().GetSegmentCount() > 1) Click(KeyId::btSegmDelete);
  Click(KeyId::btSegmDelete);  // the last one stays
  EXPECT_EQ(Range().GetSegmentCount(), 1);
}

// The editor, made after the keys were last brought into line, is given the active
// range's table before it shows; shown again, it has it.
TEST_F(StimulusTriggerKeysTest, LeavingTheSegmentPageKeepsThePanelOnlyForTheMarkerTable) {
  for (bool markerTable : {false, true}) {
    SCOPED_TRACE(markerTable ? "marker table shown" : "no marker table");
    Cellar.MarkerTable = markerTable;
    // Read before the page is shown, because showing it may hand over the table. Both passes share
    // one fixture, so by the second pass the editor already has it.
    const bool bound = !Segments.Shows.empty();
    Segments.Calls.clear();
    Bindings.Show(Context(), PageId::bbSegmEdit);
    EXPECT_TRUE(Cellar.Shown);
    std::vector<std::string> calls{"show", "front", "focus"};
    // The table has to come first: an editor shown before it would have nothing to display.
    if (!bound) calls.insert(calls.begin(), "table");
    EXPECT_EQ(Segments.Calls, calls);
    ASSERT_FALSE(Segments.Shows.empty());
    // The fake records base class pointers, so the range is converted to the same type before the
    // addresses are compared.
    EXPECT_EQ(Segments.Shows.back(), static_cast<TStimulusRange*>(&Range()));
    Bindings.Hide(Context(), PageId::bbSegmEdit);
    EXPECT_FALSE(Segments.Shown);
    // The editor is hidden either way; the panel itself stays open only if the marker table still
    // needs it.
    EXPECT_EQ(Cellar.Shown, markerTable);
  }
}

TEST_F(StimulusTriggerKeysTest, SaveAsksForASegmentFileInTheCreatedFolderAndWritesTheTable) {
  // The default table writes no file: a second segment makes one.
  ASSERT_TRUE(Range().InsertSegment(0));
  // With false the call only names the folder and does not create it, so the directory found below
  // was made by the key.
  const std::string path = GetSegmentFolder(false) + "list.seg";
  Services.FileDialogs.Answer = path;
  std::vector<bool> attached;
  // Called while the dialog is open. The list holds one entry per opening, so the single false
  // below means one dialog, with the page's handlers detached.
  Services.FileDialogs.During = [&] { attached.push_back(Context().PageEventsAttached(PageId::bbSegmEdit)); };
  Click(KeyId::btSegmSave);

  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  const TFileDialogRequest& r = Services.FileDialogs.Requests[0];
  ExpectFileRequest(r, TFileDialogKind::Save, "Segment files (*.seg)|*.seg|All files (*.*)|*.*", "seg", "",
                    GetSegmentFolder(false));
  EXPECT_TRUE(r.OverwritePrompt && r.HideReadOnly && r.EnableSizing && r.NoPlacesBar);
  EXPECT_TRUE(std::filesystem::is_directory(r.InitialDir));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(attached, std::vector<bool>{false});
  EXPECT_TRUE(Context().PageEventsAttached(PageId::bbSegmEdit));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbSegmEdit);
  EXPECT_EQ(Segments.Calls.back(), "focus");
}

TEST_F(StimulusTriggerKeysTest, RecallOpensWithoutMakingTheFolderAndLoadsTheChosenFile) {
  ASSERT_TRUE(Range().InsertSegment(0));
  // Lies outside the segment folder, so that folder still does not exist when the key is clicked.
  const std::string file = Dir.Path("elsewhere.seg");
  Range().SaveSegmentTableToFile(file);
  // Leaves one segment against two in the file, which makes the load visible in the count.
  Range().DeleteSegment(1);
  ASSERT_EQ(Range().GetSegmentCount(), 1);

  Services.FileDialogs.Answer = file;
  Click(KeyId::btSegmLoad);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  const TFileDialogRequest& r = Services.FileDialogs.Requests[0];
  EXPECT_EQ(r.Kind, TFileDialogKind::Open);
  EXPECT_EQ(r.DefaultExt, "");
  EXPECT_FALSE(r.OverwritePrompt);
  EXPECT_TRUE(r.NoPlacesBar);
  // With no segment folder to start in, the dialog opens at the data root, and the next check
  // shows that the folder was not created for it.
  EXPECT_EQ(r.InitialDir, GetDataRoot());
  EXPECT_FALSE(std::filesystem::exists(GetSegmentFolder(false)));
  EXPECT_EQ(Range().GetSegmentCount(), 2);
}

TEST_F(StimulusTriggerKeysTest, ACancelWritesNothingAndStillGoesBackToThePage) {
  // Starts on another page, so ending on the segment page is the key's doing. No answer is set for
  // the dialog, which stands for a cancel.
  Keys.Topmost = PageId::bbMain;
  Click(KeyId::btSegmSave);
  EXPECT_EQ(Services.FileDialogs.Requests.size(), 1u);
  // The folder is made before the dialog opens and outlives a cancel. This call throws if the
  // folder is absent, so it checks that too.
  EXPECT_TRUE(std::filesystem::is_empty(GetSegmentFolder(false)));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbSegmEdit);
  EXPECT_EQ(Segments.Calls.back(), "focus");
  EXPECT_TRUE(Context().PageEventsAttached(PageId::bbSegmEdit));
}

TEST_F(StimulusTriggerKeysTest, AFailingLoadReachesTheOperatorWithThePageRestored) {
  // A valid file, so the only thing that can go wrong is the handler installed below.
  const std::string file = Dir.Path("any.seg");
  ASSERT_TRUE(Range().InsertSegment(0));
  Range().SaveSegmentTableToFile(file);
  Range().DeleteSegment(1);
  Services.FileDialogs.Answer = file;
  // The range's change report fails while the table is replaced.
  auto flags = Range().OnChangeFlags;
  // Installed after the insert, save and delete above, so that a change report from those steps
  // cannot throw too early.
  Range().OnChangeFlags = [](TObject*, TRangeChangeFlags) { throw std::runtime_error("table lost"); };
  Services.FileDialogs.During = [&] {
    // The page's handlers are away while the dialog is open: a hide does nothing.
    Bindings.Hide(Context(), PageId::bbSegmEdit);
  };
  // Set by hand because the page is never shown here. If the hide inside the dialog took effect,
  // this would be false at the end.
  Segments.Shown = true;
  Segments.Calls.clear();
  Click(KeyId::btSegmLoad);
  // Put back before any check can end the test early, so the tear-down does not run with a
  // throwing handler.
  Range().OnChangeFlags = flags;

  // The exception does not escape from the click: its text arrives in one box, and the page is
  // restored just as after a successful load.
  ASSERT_EQ(Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Notifier.Boxes[0].Text, "table lost");
  EXPECT_TRUE(Segments.Shown);
  EXPECT_EQ(Segments.Calls, std::vector<std::string>{"focus"});
  EXPECT_TRUE(Context().PageEventsAttached(PageId::bbSegmEdit));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbSegmEdit);
}

TEST_F(StimulusTriggerKeysTest, WithoutADialogServiceAFileKeyDoesNothing) {
  // The key has to give up before its first side effect: no folder is made and the top page stays
  // as it was, unlike after a cancel.
  Context().FileDialogs = nullptr;
  Keys.Topmost = PageId::bbMain;
  Click(KeyId::btSegmSave);
  EXPECT_FALSE(std::filesystem::exists(GetSegmentFolder(false)));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbMain);
}

}  // namespace
