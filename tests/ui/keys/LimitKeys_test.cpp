// The limit and ripple test keys of the active trace: the tables edited at the editor's
// cursor, the band and offset keys, the marker's response as the offset, the shared fail
// sign, the editors' pages on the bottom panel, and the table files through the file-key
// procedure on a recording dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "display/model/MarkerProperties.h"
#include "display/model/View.h"
#include "tests/ui/keys/AnalysisKeysFixture.h"
#include "traces/Marker.h"
#include "ui/model/keys/LimitKeys.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The fixture and its tests press soft keys through the key bindings and check what changed in the
// active trace's limit line and ripple limit. The fake editors supply the cursor row that add and
// delete work at, and record their calls in order, so a test can compare the whole list. The page
// on top, the bottom panel and the recorded file dialog requests are checked the same way. Line
// and Ripple fetch the table from the active trace at each use, and FillThreeSegments gives the
// limit tests a known starting table.
class LimitKeysTest : public AnalysisKeysTest {
 protected:
  TLimitLine& Line() { return *Trace().LimitLine; }
  TRippleLimit& Ripple() { return *Trace().RippleLimit; }

  // Three segments told apart by their stimulus.
  void FillThreeSegments() {
    for (int i = 0; i < 3; ++i) {
      // Each index equals the current count, so every insertion appends, provided the table was
      // empty. Segment 0 runs from 1e9 to 1.5e9 with response -1, segment 2 from 3e9 to 3.5e9 with
      // response -3.
      Line().InsertSegment(i);
      Line().SetType(i, TLimitType::Max);
      Line().SetStimulusBeg(i, 1e9 * (i + 1));
      Line().SetStimulusEnd(i, 1e9 * (i + 1) + 5e8);
      Line().SetResponseBeg(i, -i - 1.0);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(Line().Count(), 3);
  }
};

TEST_F(LimitKeysTest, AddAndDeleteWorkAtTheEditorsRowAndGiveTheGridTheFocus) {
  // With no segments, row 0 is the grid's empty last row, and adding there gives a segment that is
  // off and all zeros.
  LimitEdit.Row = 0;
  Click(KeyId::btLimitAdd);
  ASSERT_EQ(Line().Count(), 1);
  EXPECT_EQ(Line().GetType(0), TLimitType::Off);
  EXPECT_EQ(Line().GetStimulusBeg(0), 0);
  EXPECT_EQ(Line().GetStimulusEnd(0), 0);
  EXPECT_EQ(Line().GetResponseBeg(0), 0);
  EXPECT_EQ(Line().GetResponseEnd(0), 0);
  EXPECT_EQ(LimitEdit.Calls.back(), "focus");
  // FillThreeSegments expects exactly three, so the segment added above has to go first.
  Line().Clear();

  FillThreeSegments();
  LimitEdit.Row = 1;
  Click(KeyId::btLimitAdd);
  ASSERT_EQ(Line().Count(), 4);
  // Index 2 now holds the values of cursor row 1, and the former segment 2, starting at 3e9, has
  // moved to index 3.
  EXPECT_EQ(Line().GetStimulusBeg(2), 2e9);
  EXPECT_EQ(Line().GetResponseBeg(2), -2);
  EXPECT_EQ(Line().GetType(2), TLimitType::Max);
  EXPECT_EQ(Line().GetStimulusBeg(3), 3e9);

  LimitEdit.Row = 3;
  // Emptying the record lets the check below prove that one delete gives the focus exactly once
  // and calls nothing else.
  LimitEdit.Calls.clear();
  Click(KeyId::btLimitDelete);
  ASSERT_EQ(Line().Count(), 3);
  EXPECT_EQ(Line().GetStimulusBeg(2), 2e9);
  EXPECT_EQ(LimitEdit.Calls, std::vector<std::string>{"focus"});

  // The grid's empty last row and a cursor on no row delete nothing.
  for (int row : {3, 99, -1}) {
    LimitEdit.Row = row;
    Click(KeyId::btLimitDelete);
    EXPECT_EQ(Line().Count(), 3) << row;
  }
  // A cursor on no row also blocks adding, unlike row 0 of an empty table.
  LimitEdit.Row = -1;
  Click(KeyId::btLimitAdd);
  EXPECT_EQ(Line().Count(), 3);
}

TEST_F(LimitKeysTest, RippleBandsStopAtTwelveAndTheBandKeyIsOneBased) {
  RippleEdit.Row = 0;
  for (int i = 0; i < 14; ++i) Click(KeyId::btRippleLimitAdd);
  EXPECT_EQ(Ripple().Count(), TRippleLimit::MaxInsertedBands);
  EXPECT_EQ(RippleEdit.Calls.back(), "focus");
  // Row 11 is the last of the twelve bands, so this delete also shows that the final row can be
  // reached.
  RippleEdit.Row = 11;
  Click(KeyId::btRippleLimitDelete);
  EXPECT_EQ(Ripple().Count(), 11);

  struct TBand {
    double Typed;
    int Index;
  };
  // Typed numbers count from one: 3.9 is cut to 3 and gives index 2, while 0.5 and -7 end at index
  // 0. The upper end is index 11 although only eleven bands are left, so the limit is the table's
  // capacity and not its present count. The values of 1e30 size do not fit an int; converting them
  // before limiting would be undefined behaviour.
  const TBand bands[] = {{0.5, 0}, {-7, 0}, {1e30, 11}, {20, 11}, {0, 0}, {3.9, 2}, {-1e30, 0}};
  for (const TBand& b : bands) {
    Set(KeyId::btShowRippleBand, b.Typed);
    EXPECT_EQ(Ripple().GetShowBand(), b.Index) << b.Typed;
    EXPECT_EQ(Get(KeyId::btShowRippleBand), b.Index + 1) << b.Typed;
  }
  // Stepping does not apply the limit of twelve: 3 plus 10 gives 13. The limit takes effect when a
  // value is set.
  EXPECT_DOUBLE_EQ(Step(KeyId::btShowRippleBand, 3, 10), 13);

  const std::pair<KeyId, TRippleValueDisplay> shows[] = {{KeyId::btShowRippleValueABS, TRippleValueDisplay::Abs},
                                                         {KeyId::btShowRippleValueMAR, TRippleValueDisplay::Mar},
                                                         {KeyId::btShowRippleValueOFF, TRippleValueDisplay::Off}};
  for (const auto& [key, show] : shows) {
    // The page is put back before each key, so the page found afterwards comes from this click and
    // not from the one before.
    Keys.Topmost = PageId::bbShowRippleValue;
    Click(key);
    EXPECT_EQ(Ripple().GetShowValue(), show) << KeyInfo(key).Name;
    EXPECT_EQ(Keys.TopmostPage(), PageId::bbRippleLimitTest);
  }
}

TEST_F(LimitKeysTest, ClearPagesClearOrKeepTheTableAndReturnToTheEditPage) {
  FillThreeSegments();
  // Cancel goes first, while there are still three segments it could wrongly remove.
  Click(KeyId::btLimitClearCancel);
  EXPECT_EQ(Line().Count(), 3);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLimitEdit);
  Click(KeyId::btLimitClearOK);
  EXPECT_EQ(Line().Count(), 0);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLimitEdit);

  Ripple().InsertBand(0);
  Click(KeyId::btRippleLimitClearCancel);
  EXPECT_EQ(Ripple().Count(), 1);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbRippleLimitEdit);
  Click(KeyId::btRippleLimitClearOK);
  EXPECT_EQ(Ripple().Count(), 0);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbRippleLimitEdit);

  // Empty tables change nothing and throw nothing.
  for (KeyId key : {KeyId::btLimitDelete, KeyId::btRippleLimitDelete, KeyId::btLimitClearOK}) {
    EXPECT_NO_THROW(Bindings.Click(Context(), key));
  }
  EXPECT_EQ(Line().Count(), 0);
}

// An editor made after the keys were last brought into line is given the active trace
// before it shows; shown again, it has it.
TEST_F(LimitKeysTest, TheEditPagesShowTheirEditorAndLeaveThePanelOnlyForTheMarkerTable) {
  // One row per editor, so both tables go through the same checks. Shows points to the fake's list
  // of traces it was given.
  struct TPages {
    PageId Edit, Clear;
    TFakeBottomPanelEditor* Editor;
    const std::vector<TTrace*>* Shows;
  };
  const TPages families[] = {{PageId::bbLimitEdit, PageId::bbLimitClear, &LimitEdit, &LimitEdit.Shows},
                             {PageId::bbRippleLimitEdit, PageId::bbRippleLimitClear, &RippleEdit, &RippleEdit.Shows}};
  for (const TPages& f : families) {
    SCOPED_TRACE(PageInfo(f.Edit).Name);
    for (bool markerTable : {false, true}) {
      Cellar.MarkerTable = markerTable;
      // This must be read before the page shows, because showing it is what hands over the trace.
      // An editor without one gets the "table" call ahead of "show"; on the second pass it already
      // has its trace.
      const bool bound = !f.Shows->empty();
      f.Editor->Calls.clear();
      Bindings.Show(Context(), f.Edit);
      EXPECT_TRUE(Cellar.Shown);
      std::vector<std::string> calls{"show", "front", "focus"};
      if (!bound) calls.insert(calls.begin(), "table");
      EXPECT_EQ(f.Editor->Calls, calls);
      ASSERT_FALSE(f.Shows->empty());
      EXPECT_EQ(f.Shows->back(), &Trace());
      // Edit -> Clear and back: the leaving page hides before the coming one shows.
      Bindings.Hide(Context(), f.Edit);
      Bindings.Show(Context(), f.Clear);
      EXPECT_TRUE(f.Editor->Shown);
      Bindings.Hide(Context(), f.Clear);
      Bindings.Show(Context(), f.Edit);
      EXPECT_TRUE(f.Editor->Shown);
      EXPECT_TRUE(Cellar.Shown);
      Bindings.Hide(Context(), f.Edit);
      EXPECT_FALSE(f.Editor->Shown);
      // The panel outlives the editor only when the marker table needs it.
      EXPECT_EQ(Cellar.Shown, markerTable);
    }
  }
}

TEST_F(LimitKeysTest, TogglesAndBothFailSignKeysSwitchOneFlagEach) {
  TView& view = *Context().ActiveView();
  // The starting state is read and not assumed: one key flips the flag and the other must flip it
  // back, which shows that both act on the same one.
  const bool sign = view.ShowFailSign;
  Click(KeyId::btFailSignOn);
  EXPECT_NE(view.ShowFailSign, sign);
  Click(KeyId::btRippleFailSign);
  EXPECT_EQ(view.ShowFailSign, sign);

  Click(KeyId::btLimitTestOn);
  EXPECT_TRUE(Trace().LimitTest);
  Click(KeyId::btShowLimit);
  EXPECT_TRUE(Line().GetShowLimit());
  Click(KeyId::btRippleTest);
  EXPECT_TRUE(Trace().RippleLimitTest);
  Click(KeyId::btShowRippleLimit);
  EXPECT_TRUE(Ripple().GetShowLimit());
  for (KeyId key : {KeyId::btLimitTestOn, KeyId::btShowLimit, KeyId::btRippleTest, KeyId::btShowRippleLimit}) {
    // The second click on each key turns its flag off again; the combined check below fails if
    // even one stays on.
    Click(key);
  }
  EXPECT_FALSE(Trace().LimitTest || Line().GetShowLimit() || Trace().RippleLimitTest || Ripple().GetShowLimit());
}

TEST_F(LimitKeysTest, OffsetsStepByTheSweepAndTheFormatAndTypedValuesPassUnchanged) {
  Range().SetSweepType(TSweepType::Linear);
  const double most = Trace().GetAxisMaxLimit();
  // With a limit of zero the upper and lower checks below would be the same.
  ASSERT_GT(most, 0);
  EXPECT_DOUBLE_EQ(Step(KeyId::btLimitStimulusOfs, 1e9, 1), KindStep(1e9, 1, 0, false));
  // Already at the axis limit, a step of 10 stays there, and likewise at the negative end.
  EXPECT_DOUBLE_EQ(Step(KeyId::btLimitStimulusOfs, most, 10), most);
  EXPECT_DOUBLE_EQ(Step(KeyId::btLimitStimulusOfs, -most, -10), -most);
  Range().SetSweepType(TSweepType::Power);
  // In a power sweep the step is a plain 1, so 2 goes to 1.
  EXPECT_DOUBLE_EQ(Step(KeyId::btLimitStimulusOfs, 2, -1), 1);

  double expected = 1.5;
  // StepValue changes its argument in place, so the key is compared with the trace's own stepping
  // rule.
  Trace().StepValue(expected, 3);
  EXPECT_DOUBLE_EQ(Step(KeyId::btLimitResponseOfs, 1.5, 3), expected);

  Set(KeyId::btLimitStimulusOfs, 1e12);
  Set(KeyId::btLimitResponseOfs, -250);
  EXPECT_DOUBLE_EQ(Line().GetStimulusOffset(), 1e12);
  EXPECT_DOUBLE_EQ(Get(KeyId::btLimitResponseOfs), -250);
}

TEST_F(LimitKeysTest, TheMarkerKeyTakesAnEnabledMarkersResponseAtTheResponseDigits) {
  GetMarkerProperties()->SetResponsePrecision(4);
  // Every point holds the same value, so the marker reads it wherever it stands.
  Trace().DisplayData.assign(static_cast<std::size_t>(Range().GetPointCount()), TComplex(-3.14159));
  TMarkers& markers = *Trace().Markers;
  markers.ActiveMarkerIndex = 0;
  markers.Marker(0)->SetEnabled(false);
  // The 7 is a value the marker could not supply, so finding it unchanged proves that a disabled
  // marker is ignored.
  Line().SetResponseOffset(7);
  Click(KeyId::btLimitMarkerOfs);
  EXPECT_DOUBLE_EQ(Line().GetResponseOffset(), 7);

  markers.Marker(0)->SetEnabled(true);
  markers.Marker(0)->SetPosition(0.5);
  // The marker itself reads the full value, so the rounding to four digits, -3.14159 to -3.142,
  // happens in the key.
  ASSERT_NEAR(markers.Marker(0)->GetY().Re, -3.14159, 1e-12);
  Click(KeyId::btLimitMarkerOfs);
  EXPECT_DOUBLE_EQ(Line().GetResponseOffset(), -3.142);
}

TEST_F(LimitKeysTest, SaveAsksForALimitFileInTheCreatedFolderWithThePageDetached) {
  FillThreeSegments();
  const std::string path = GetLimitFolder(false) + "line.lim";
  Services.FileDialogs.Answer = path;
  // A list and not a flag, so the check also proves that the callback ran exactly once.
  std::vector<bool> attached;
  Services.FileDialogs.During = [&] {
    attached.push_back(Context().PageEventsAttached(PageId::bbLimitEdit));
    Bindings.Hide(Context(), PageId::bbLimitEdit);  // the focus leaving: no handler runs
  };
  LimitEdit.Calls.clear();
  Click(KeyId::btLimitSave);

  // Requests[0] is read next, so an empty list has to stop the test here.
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  const TFileDialogRequest& r = Services.FileDialogs.Requests[0];
  EXPECT_EQ(r.Kind, TFileDialogKind::Save);
  EXPECT_EQ(r.Filter, "Limit Line files (*.lim)|*.lim|All files (*.*)|*.*");
  EXPECT_EQ(r.DefaultExt, "lim");
  EXPECT_EQ(r.InitialDir, GetLimitFolder(false));
  EXPECT_TRUE(std::filesystem::is_directory(r.InitialDir));
  EXPECT_EQ(attached, std::vector<bool>{false});
  // The Hide sent during the dialog left no entry, which confirms that its handler did not run.
  EXPECT_EQ(LimitEdit.Calls, std::vector<std::string>{"focus"});
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLimitEdit);
  ASSERT_TRUE(std::filesystem::exists(path));

  // Restore reads it back into the active trace.
  Line().Clear();
  // The dialog still answers with the path just saved.
  Click(KeyId::btLimitLoad);
  ASSERT_EQ(Line().Count(), 3);
  EXPECT_EQ(Line().GetStimulusBeg(2), 3e9);
  EXPECT_EQ(Services.FileDialogs.Requests.back().Kind, TFileDialogKind::Open);

  // A cancel writes nothing else and still shows the page with the grid focused.
  std::filesystem::remove(path);
  Services.FileDialogs.Answer.reset();
  Services.FileDialogs.During = nullptr;
  // Starting from another page shows that the cancelled save itself brings the edit page up.
  Keys.Topmost = PageId::bbMain;
  LimitEdit.Calls.clear();
  Click(KeyId::btLimitSave);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbLimitEdit);
  EXPECT_EQ(LimitEdit.Calls, std::vector<std::string>{"focus"});
}

TEST_F(LimitKeysTest, RippleTablesRoundTripThroughTheirFile) {
  Ripple().InsertBand(0);
  Ripple().InsertBand(0);
  // Only band 1 gets the value, so reading it back checks the band order as well as the number.
  Ripple().SetValue(1, 0.5);
  const std::string path = GetLimitFolder(false) + "band.rlm";
  Services.FileDialogs.Answer = path;
  Click(KeyId::btRippleLimitSave);
  EXPECT_EQ(Services.FileDialogs.Requests.back().DefaultExt, "rlm");
  EXPECT_EQ(Services.FileDialogs.Requests.back().Filter, "Ripple Limit files (*.rlm)|*.rlm|All files (*.*)|*.*");
  // Emptied first, so the two bands found later must come from the file.
  Ripple().Clear();
  Click(KeyId::btRippleLimitLoad);
  ASSERT_EQ(Ripple().Count(), 2);
  EXPECT_DOUBLE_EQ(Ripple().GetValue(1), 0.5);
  EXPECT_EQ(RippleEdit.Calls.back(), "focus");
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbRippleLimitEdit);
}

}  // namespace
