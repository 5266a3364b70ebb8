// The catalogue against the tree drawn apart from it, the counts, the names, the links,
// the removals of each service mode and the keys the handlers look up by id.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/RecordingCanvas.h"
#include "tests/support/FakeSoftKeys.h"
#include "ui/model/LayoutPicture.h"
#include "ui/model/softkeys/SoftKeyLookup.h"
#include "ui/model/softkeys/SoftKeyTable.h"

namespace {

// Pages are held as plain names instead of PageId values, so a row is tied to the catalogue only
// through FindPage and text comparison.
struct TreeRow {
  const char* Page;
  const char* Title;
  const char* Parent;
};

// The tree of pages written out apart from the catalogue, nesting by title link.
const TreeRow kTree[] = {
    {"bbMain", "Main Menu", ""},
    {"bbStimulus", "Stimulus", "bbMain"},
    {"bbSweepType", "Sweep Type", "bbStimulus"},
    {"bbPower", "Power", "bbStimulus"},
    {"bbSegmEdit", "Segment Table", "bbStimulus"},
    {"bbTrigger", "Trigger", "bbStimulus"},
    {"bbTriggerSource", "Trigger Source", "bbTrigger"},
    {"bbFreqOffset", "Frequency Offset", "bbStimulus"},
    {"bbFreqOffsetPort1", "Frequency Offset", "bbFreqOffset"},
    {"bbFreqOffsetPort2", "Frequency Offset", "bbFreqOffset"},
    {"bbFOMAdjust", "Offset Adjust", "bbFreqOffset"},
    {"bbFOMAdjustPeriod", "Adjust Period", "bbFOMAdjust"},
    {"bbMeas", "Measurement", "bbMain"},
    {"bbAbsolute", "Absolute", "bbMeas"},
    {"bbFormat", "Format", "bbMain"},
    {"bbSmith", "Smith", "bbFormat"},
    {"bbPolar", "Polar", "bbFormat"},
    {"bbScale", "Scale", "bbMain"},
    {"bbAverage", "Average", "bbMain"},
    {"bbDisplay", "Display", "bbMain"},
    {"bbActiveChanTrace", "Active Trace/Channel", "bbDisplay"},
    {"bbActiveTrace", "Active Trace", "bbActiveChanTrace"},
    {"bbActiveChannel", "Active Channel", "bbActiveChanTrace"},
    {"bbChanLayout", "Allocate Channels", "bbDisplay"},
    {"bbNumTraces", "Num Of Traces", "bbDisplay"},
    {"bbTraceLayout", "Allocate Traces", "bbDisplay"},
    {"bbTraceDisplay", "Display", "bbDisplay"},
    {"bbTraceMath", "Data Math", "bbDisplay"},
    {"bbEditTitleLabel", "Edit Title Label", "bbDisplay"},
    {"bbDisplayOptions", "Display Properties", "bbDisplay"},
    {"bbColor", "Color", "bbDisplayOptions"},
    {"bbColorTrace", "Color", "bbColor"},
    {"bbColorMem", "Color", "bbColor"},
    {"bbColorBkgnd", "Color", "bbColor"},
    {"bbColorGrid", "Color", "bbColor"},
    {"bbColorMenuBar", "Color", "bbColor"},
    {"bbColorMenuFont", "Color", "bbColor"},
    {"bbLines", "Lines", "bbDisplayOptions"},
    {"bbTraceStyle", "Data Trace Style", "bbLines"},
    {"bbMemStyle", "Mem Trace Style", "bbLines"},
    {"bbGridStyle", "Grid Style", "bbLines"},
    {"bbFontSize", "Font Size", "bbDisplayOptions"},
    {"bbGraticuleStyle", "Graticule", "bbDisplayOptions"},
    {"bbCalibration", "Calibration", "bbMain"},
    {"bbCalibrate", "Calibrate", "bbCalibration"},
    {"bbRO", "Response (Open)", "bbCalibrate"},
    {"bbROCancel", "Cancel", "bbRO"},
    {"bbRS", "Response (Short)", "bbCalibrate"},
    {"bbRSCancel", "Cancel", "bbRS"},
    {"bbRT", "Response (Thru)", "bbCalibrate"},
    {"bbRTCancel", "Cancel", "bbRT"},
    {"bbF1", "Full 1-Port Cal", "bbCalibrate"},
    {"bbF1Cancel", "Cancel", "bbF1"},
    {"bbER", "One Path 2-Port", "bbCalibrate"},
    {"bbERCancel", "Cancel", "bbER"},
    {"bbF2", "Full 2-Port Cal", "bbCalibrate"},
    {"bbF2Cancel", "Cancel", "bbF2"},
    {"bbCalKits", "Cal Kit", "bbCalibration"},
    {"bbEditKit", "Edit Cal Kit", "bbCalibration"},
    {"bbEditKitLabel", "Edit Kit Label", "bbEditKit"},
    {"bbEditStd", "Cal STD", "bbEditKit"},
    {"bbEditSTDLabel", "Edit STD Label", "bbEditStd"},
    {"bbStdType", "STD Type", "bbEditStd"},
    {"bbUsedPorts", "Connection", "bbEditStd"},
    {"bbDeleteStd", "Delete STD", "bbEditStd"},
    {"bbPowerCal", "Power Calibration", "bbCalibration"},
    {"bbLossCompenEdit", "Loss Compen", "bbPowerCal"},
    {"bbLossCompenClear", "Clear LossTable", "bbLossCompenEdit"},
    {"bbReceiverCal", "Receiver Calibration", "bbCalibration"},
    {"bbMixerCalSelect", "Mixer/Converter Calibration", "bbCalibration"},
    {"bbScalarMixerCal", "Scalar Mixer Calibration", "bbMixerCalSelect"},
    {"bbScalarMixerReflection1", "Port 1 Reflection", "bbScalarMixerCal"},
    {"bbScalarMixerReflection2", "Port 2 Reflection", "bbScalarMixerCal"},
    {"bbScalarMixerTransmission", "Transmission", "bbScalarMixerCal"},
    {"bbScalarMixerPower", "Power", "bbScalarMixerCal"},
    {"bbSMCCancel", "Cancel", "bbScalarMixerCal"},
    {"bbMixerCharacterization", "Vector Mixer Cal", "bbMixerCalSelect"},
    {"bbVMC_IF_Frequency", "IF Frequency", "bbMixerCharacterization"},
    {"bbPortExtensions", "Port Extensions", "bbCalibration"},
    {"bbExtensionLoss", "Loss", "bbPortExtensions"},
    {"bbMarkers", "Markers", "bbMain"},
    {"bbActiveMarker", "Select", "bbMarkers"},
    {"bbMarkerSearch", "Marker Search", "bbMarkers"},
    {"bbSearchPeak", "Search Peak", "bbMarkerSearch"},
    {"bbPeakPolarity", "Peak Polarity", "bbSearchPeak"},
    {"bbTargetSearch", "Search Target", "bbMarkerSearch"},
    {"bbTargetTrasition", "Target Transition", "bbTargetSearch"},
    {"bbMarkerMath", "Marker Math", "bbMarkers"},
    {"bbStatistics", "Statistics", "bbMarkerMath"},
    {"bbStatStart", "Statistic Start", "bbStatistics"},
    {"bbStatStop", "Statistic Stop", "bbStatistics"},
    {"bbBandwidthSearch", "Bandwidth Search", "bbMarkerMath"},
    {"bbFlatness", "Flatness", "bbMarkerMath"},
    {"bbFlatnessStart", "Flatness Start", "bbFlatness"},
    {"bbFlatnessStop", "Flatness Stop", "bbFlatness"},
    {"bbRFFilterStats", "RF Filter Stats", "bbMarkerMath"},
    {"bbRFPassbandStart", "Passband Start", "bbRFFilterStats"},
    {"bbRFPassbandStop", "Passband Stop", "bbRFFilterStats"},
    {"bbRFStopbandStart", "Stopband Start", "bbRFFilterStats"},
    {"bbRFStopbandStop", "Stopband Stop", "bbRFFilterStats"},
    {"bbMarkerFunction", "Marker Functions", "bbMarkers"},
    {"bbMarkerProperties", "Marker Properties", "bbMarkers"},
    {"bbMarkerAlign", "Marker Align", "bbMarkerProperties"},
    {"bbAnalysis", "Analysis", "bbMain"},
    {"bbFixtureSim", "Fixture Simulator", "bbAnalysis"},
    {"bbPortZConversion", "Port ZConversion", "bbFixtureSim"},
    {"bbDeEmbedding", "De-Embedding", "bbFixtureSim"},
    {"bbEmbedding", "Embedding", "bbFixtureSim"},
    {"bbTransform", "Time Domain", "bbAnalysis"},
    {"bbTransformType", "Type", "bbTransform"},
    {"bbWindow", "Window", "bbTransform"},
    {"bbGating", "Gating", "bbAnalysis"},
    {"bbGatingShape", "Shape", "bbGating"},
    {"bbConversion", "Conversion", "bbAnalysis"},
    {"bbConvFunction", "Function", "bbConversion"},
    {"bbLimitTest", "Limit Test", "bbAnalysis"},
    {"bbLimitEdit", "Edit Limit Line", "bbLimitTest"},
    {"bbLimitClear", "Clear Limit Table", "bbLimitEdit"},
    {"bbLimitOffsets", "Limit Line Offsets", "bbLimitTest"},
    {"bbRippleLimitTest", "Ripple Limit", "bbAnalysis"},
    {"bbShowRippleValue", "Ripple Value", "bbRippleLimitTest"},
    {"bbRippleLimitEdit", "Edit Ripple Limit", "bbRippleLimitTest"},
    {"bbRippleLimitClear", "Clear Ripple Limit Table", "bbRippleLimitEdit"},
    {"bbState", "Save/Recall", "bbMain"},
    {"bbSaveSelect", "Save State", "bbState"},
    {"bbRecallSelect", "Recall State", "bbState"},
    {"bbSaveChannel", "Save Channel", "bbState"},
    {"bbRecallChannel", "Recall Channel", "bbState"},
    {"bbSaveType", "Save Type", "bbState"},
    {"bbSaveAsS2P", "Save Data To Touchstone File", "bbState"},
    {"bbTouchType", "Touchstoune Type", "bbSaveAsS2P"},
    {"bbS2PFormat", "Touchstoune Format", "bbSaveAsS2P"},
    {"bbSystem", "System", "bbMain"},
    {"bbPreset", "Preset", "bbSystem"},
    {"bbPrint", "Print", "bbSystem"},
    {"bbPrintColor", "Print Color", "bbPrint"},
    {"bbPerfTest", "Performance Test", "bbSystem"},
    {"bbMiscSetup", "Misc Setup", "bbSystem"},
    {"bbBeeper", "Beeper", "bbMiscSetup"},
    {"bbPowerMeterSetup", "Power Meter Setup", "bbMiscSetup"},
    {"bbPowerMeterType", "Power Meter", "bbPowerMeterSetup"},
    {"bbNetworkSetup", "Network Setup", "bbMiscSetup"},
    {"bbGPIB", "GPIB Setup", "bbMiscSetup"},
    {"bbService", "Service Functions", "bbSystem"},
    {"bbFactoryPwrCal", "Power Calibration", "bbService"},
    {"bbPortCal", "System Calibration", "bbService"},
    {"bbAttControl", "Attenuator Control", "bbService"},
    {"bbFactoryTest", "Factory Test", "bbService"},
    {"bbPowerSensor", "Power Sensor", "bbService"},
    {"bbAdapterMeasure", "Adapter Measure", "bbService"},
};

// NoPage is no index into the page table, so it is answered with an empty string before PageInfo
// is asked. That lets the parent of the root be compared as text like any other.
std::string NameOf(PageId p) { return p == NoPage ? std::string() : std::string(PageInfo(p).Name); }

// Walks the positions that the lookup still counts for its mode, so removed keys are absent and
// the rest come in screen order.
std::vector<std::string> KeptCaptions(const TSoftKeyLookup& lookup, PageId page) {
  std::vector<std::string> out;
  for (int n = 0; n < lookup.KeyCountOf(page); ++n) out.emplace_back(KeyInfo(lookup.KeyAt(page, n)).Caption);
  return out;
}

// Pages reachable from the root by the links of the keys a mode keeps.
std::set<PageId> Reachable(const TSoftKeyLookup& lookup) {
  // The root is entered by hand because it has no parent to open it; the sizes compared later
  // therefore include bbMain.
  std::set<PageId> seen{PageId::bbMain};
  std::vector<PageId> todo{PageId::bbMain};
  while (!todo.empty()) {
    const PageId page = todo.back();
    todo.pop_back();
    for (int n = 0; n < lookup.KeyCountOf(page); ++n) {
      const PageId link = KeyInfo(lookup.KeyAt(page, n)).Link;
      // insert reports true just the first time a page is met, so each page is queued once.
      // Without that test, pages opened by several keys would be walked again, and a ring of links
      // would never end.
      if (link != NoPage && seen.insert(link).second) todo.push_back(link);
    }
  }
  return seen;
}

// The 153 pages are the 150 rows of kTree plus three that stand outside it. The key kinds must add
// up as well: 815 + 110 + 2 = 927. Adding a key means changing both the total and the count of its
// kind.
TEST(SoftKeyTable, CountsOfPagesKeysAndKinds) {
  EXPECT_EQ(PageCount, 153);
  EXPECT_EQ(KeyCount, 927);
  // Indexed by the numeric value of TSoftKeyKind, so it needs one slot for each kind.
  int kinds[3] = {};
  for (const auto& key : SoftKeyTable) ++kinds[static_cast<int>(key.Kind)];
  EXPECT_EQ(kinds[static_cast<int>(TSoftKeyKind::Plain)], 815);
  EXPECT_EQ(kinds[static_cast<int>(TSoftKeyKind::Value)], 110);
  EXPECT_EQ(kinds[static_cast<int>(TSoftKeyKind::Text)], 2);

  // Collected in table order and compared as a vector, so the order of these four pages is checked
  // along with their names.
  std::vector<std::string> parentless;
  for (const auto& page : SoftPageTable) {
    if (page.Parent == NoPage) parentless.emplace_back(page.Name);
  }
  EXPECT_EQ(parentless,
            (std::vector<std::string>{"bbMain", "bbPowerSensorCancel", "bbRemoteState", "bbDDSSweep"}));
  // The pages outside kTree are not reached by the title comparison made there, so their titles
  // are checked here.
  EXPECT_EQ(PageInfo(PageId::bbPowerSensorCancel).Title, "Measurement");
  EXPECT_EQ(PageInfo(PageId::bbRemoteState).Title, "Remote State");
  EXPECT_EQ(KeyInfo(KeyId::btRemoteState1).Caption, "Return To Local");
  EXPECT_EQ(PageInfo(PageId::bbDDSSweep).Title, "DDS Sweep");
}

// Proves that the ranges from KeysOf divide the key table without gaps or overlaps. The variable
// next carries the end of one page to the next: if a page starts at 0 and has 10 keys, the
// following page must start at 10.
TEST(SoftKeyTable, EveryPageHoldsItsKeysTogetherInScreenOrder) {
  int next = 0;
  for (int p = 0; p < PageCount; ++p) {
    const TKeyRange range = KeysOf(static_cast<PageId>(p));
    SCOPED_TRACE(SoftPageTable[static_cast<std::size_t>(p)].Name);
    // An empty page would still satisfy the First and next checks, so it has to be ruled out
    // separately.
    EXPECT_GT(range.Count, 0);
    EXPECT_EQ(range.First, next);
    for (int k = range.First; k < range.First + range.Count; ++k) {
      // Compares the owner stored in the key with the page whose range contains it; the two are
      // separate data and could drift apart.
      EXPECT_EQ(SoftKeyTable[static_cast<std::size_t>(k)].Page, static_cast<PageId>(p));
    }
    next = range.First + range.Count;
  }
  // Ending exactly at KeyCount shows that no keys are left over behind the last page.
  EXPECT_EQ(next, KeyCount);
}

// One set is shared by all four tables, so a key may not even take the name of a page or a menu
// item. A failed insert means the name was seen before, and the message prints it.
TEST(SoftKeyTable, ComponentNamesAreUniqueAcrossPagesKeysAndMenuItems) {
  std::set<std::string_view> names;
  for (const auto& page : SoftPageTable) EXPECT_TRUE(names.insert(page.Name).second) << page.Name;
  for (const auto& key : SoftKeyTable) EXPECT_TRUE(names.insert(key.Name).second) << key.Name;
  for (const auto& top : MenuTops) EXPECT_TRUE(names.insert(top.Name).second) << top.Name;
  for (const auto& entry : MenuEntries) {
    // Separators are not items, as they carry NoMenuItem, so their names take no part in the
    // uniqueness rule.
    if (entry.Action != TMenuAction::Separator) {
      EXPECT_TRUE(names.insert(entry.Name).second) << entry.Name;
    }
  }
  // The prefix is required of pages alone; the keys use other beginnings.
  for (const auto& page : SoftPageTable) EXPECT_EQ(page.Name.substr(0, 2), "bb") << page.Name;
}

TEST(SoftKeyTable, TitlesAndParentsEqualTheTree) {
  // This has to stop the test on failure, because a later loop indexes kTree up to row 149.
  ASSERT_EQ(std::size(kTree), 150u);
  std::set<std::string> inTree;
  for (const auto& row : kTree) {
    SCOPED_TRACE(row.Page);
    const auto page = TSoftKeyLookup::FindPage(row.Page);
    // The optional is dereferenced just below, so an unknown name must end the test here.
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(PageInfo(*page).Title, row.Title);
    // Both sides are compared as names; for the root, NameOf turns NoPage into the empty text that
    // its row holds.
    EXPECT_EQ(NameOf(PageInfo(*page).Parent), row.Parent);
    inTree.insert(row.Page);
  }
  // The catalogue lists the pages in the tree's order, then the ones no key opens.
  for (int p = 0; p < 150; ++p) EXPECT_EQ(SoftPageTable[static_cast<std::size_t>(p)].Name, kTree[p].Page);
  // These three account for the difference between 153 pages and 150 rows. They have no parent, so
  // they have no place in a tree built from parent links.
  EXPECT_FALSE(inTree.count("bbPowerSensorCancel"));
  EXPECT_FALSE(inTree.count("bbRemoteState"));
  EXPECT_FALSE(inTree.count("bbDDSSweep"));
}

// Checks links in both directions: a page with a parent must be opened by a key on that parent,
// and a key that opens a page belonging to another parent must be one of the listed exceptions.
TEST(SoftKeyTable, EveryTreePageIsOpenedFromItsParentAndSharedPagesStillReturnThere) {
  for (int p = 0; p < PageCount; ++p) {
    const auto page = static_cast<PageId>(p);
    const PageId parent = PageInfo(page).Parent;
    // A page without a parent has no key range to search, and KeysOf must not be given NoPage.
    if (parent == NoPage) continue;
    const TKeyRange range = KeysOf(parent);
    bool opened = false;
    for (int k = range.First; k < range.First + range.Count; ++k) {
      // One matching key is enough. Several may match, as with the calibration standard keys that
      // all open bbEditStd.
      opened = opened || SoftKeyTable[static_cast<std::size_t>(k)].Link == page;
    }
    EXPECT_TRUE(opened) << PageInfo(page).Name;
  }
  // The keys that open a page other than a child of their own page.
  std::vector<std::string> elsewhere;
  for (const auto& key : SoftKeyTable) {
    // The parent is stored with the page, not with the key that opened it. A key on a different
    // page can therefore link to it without changing that parent, and such keys are gathered here.
    if (key.Link != NoPage && PageInfo(key.Link).Parent != key.Page) elsewhere.emplace_back(key.Name);
  }
  // The names come in table order, so moving either key past the other in the catalogue changes
  // this result.
  EXPECT_EQ(elsewhere, (std::vector<std::string>{"btFactoryF2Cal", "btAdapterCalibrate"}));
  EXPECT_EQ(PageInfo(PageId::bbCalibration).Parent, PageId::bbMain);
  EXPECT_EQ(PageInfo(PageId::bbF2).Parent, PageId::bbCalibrate);
  // Five keys lead to one page. As none of them is among the exceptions above, they must all sit
  // on bbEditKit, the parent of bbEditStd.
  for (KeyId key : {KeyId::btCalStd1, KeyId::btCalStd2, KeyId::btCalStd3, KeyId::btCalStd4, KeyId::btCalStd5}) {
    EXPECT_EQ(KeyInfo(key).Link, PageId::bbEditStd);
  }
  EXPECT_EQ(PageInfo(PageId::bbEditStd).Parent, PageId::bbEditKit);
  // Two keys share this page too, and both must belong to bbEditStd, since neither is listed as
  // linking elsewhere.
  EXPECT_EQ(KeyInfo(KeyId::KvzSpeedButton2).Link, PageId::bbDeleteStd);
  EXPECT_EQ(KeyInfo(KeyId::btCalStdDelete).Link, PageId::bbDeleteStd);
  // Each procedure's "Cancel" opens its own cancel page.
  EXPECT_EQ(KeyInfo(KeyId::btROCancel).Link, PageId::bbROCancel);
  EXPECT_EQ(KeyInfo(KeyId::btRSCancel).Link, PageId::bbRSCancel);
  EXPECT_EQ(KeyInfo(KeyId::btF1Cancel).Link, PageId::bbF1Cancel);
}

// Captions are compared character for character, including trailing spaces, backquotes and unusual
// spellings. Tidying a caption in the catalogue makes this test fail.
TEST(SoftKeyTable, CaptionsKeepTheirOddities) {
  EXPECT_EQ(KeyInfo(KeyId::btROCal).Caption, "Response (Open) ");
  EXPECT_EQ(KeyInfo(KeyId::bt2PortCal).Caption, "Full 2-Port Cal ");
  EXPECT_EQ(KeyInfo(KeyId::btStdC1).Caption, "C1_10`cf F/Hz");
  EXPECT_EQ(KeyInfo(KeyId::btStdC1).Kind, TSoftKeyKind::Value);
  EXPECT_EQ(KeyInfo(KeyId::btStdL3).Caption, "L3_10`hc H/Hzd");
  EXPECT_EQ(KeyInfo(KeyId::btSMCOpenP1F1).Caption, "Port 1 @Freq 1 Open");
  EXPECT_EQ(KeyInfo(KeyId::btKaiserBeta).Caption, "Kiser Beta");
  EXPECT_EQ(KeyInfo(KeyId::btDeembPort1File).Caption, "S-parmeters File");
  // Tags are data for the handlers and need not follow from the caption or the position, so a few
  // are pinned down by value.
  EXPECT_EQ(KeyInfo(KeyId::btPloarCpx).Tag, 15);
  EXPECT_EQ(KeyInfo(KeyId::btSdtNo).Kind, TSoftKeyKind::Value);
  EXPECT_EQ(KeyInfo(KeyId::btTargetTransition).Link, PageId::bbTargetTrasition);
  EXPECT_EQ(PageInfo(PageId::bbTouchType).Title, "Touchstoune Type");
  EXPECT_EQ(PageInfo(PageId::bbS2PFormat).Title, "Touchstoune Format");
  EXPECT_EQ(KeyInfo(KeyId::btChanLayout7).Caption, "");
  // Disabled and Checked in the table are the states a key starts with.
  EXPECT_TRUE(KeyInfo(KeyId::btCalStd6).Disabled);
  EXPECT_TRUE(KeyInfo(KeyId::btFOMStart1).Disabled);
  EXPECT_TRUE(KeyInfo(KeyId::btTraceMath).Disabled);
  EXPECT_TRUE(KeyInfo(KeyId::btPrintInverted).Checked);
  EXPECT_TRUE(KeyInfo(KeyId::btPrintTime).Checked);
  // A negative number is an ordinary tag value here, not a sign that the tag is absent.
  EXPECT_EQ(KeyInfo(KeyId::btAbsolute).Tag, -1);
  EXPECT_TRUE(KeyInfo(KeyId::btAbsolute).Radio);
  EXPECT_FALSE(KeyInfo(KeyId::btMarker2RefMarker).Radio);
  EXPECT_EQ(KeyInfo(KeyId::btKitLabel).Kind, TSoftKeyKind::Text);
  EXPECT_EQ(KeyInfo(KeyId::btStdLabel).Kind, TSoftKeyKind::Text);
}

// The keys designed with a sub-caption, all of them: the rest start with none.
TEST(SoftKeyTable, DesignedSubCaptionsBelongToTheirKeysOnly) {
  // The row type has no name because it is used for this one array. To give another key a designed
  // sub-caption, add it here as well, or the sweep over the whole table below will reject it.
  const struct {
    KeyId Key;
    std::string_view SubCaption;
  } designed[] = {
      {KeyId::btMarker2Start, "Start"},       {KeyId::btMarker2Stop, "Stop"},
      {KeyId::btMarker2Center, "Center"},     {KeyId::btMarker2Reference, "Ref Value"},
      {KeyId::btMarker2Delay, "Delay"},       {KeyId::btMarker2RefMarker, "Ref Marker"},
      {KeyId::btPrintWithWord, "MS Word"},    {KeyId::btPrintWithShell, "Windows"},
      {KeyId::btPrintWithEmbedded, "Embedded"}, {KeyId::btAdapterCalibrate, "(Don't Apply)"},
  };
  std::set<int> withSubCaption;
  for (const auto& d : designed) {
    EXPECT_EQ(KeyInfo(d.Key).SubCaption, d.SubCaption) << KeyInfo(d.Key).Name;
    // Remembers the table index of each listed key so the second loop can step over it.
    withSubCaption.insert(Index(d.Key));
  }
  // The second half checks the opposite direction: the first loop would not notice a sub-caption
  // put on a key by mistake.
  for (int k = 0; k < KeyCount; ++k) {
    if (withSubCaption.count(k)) continue;
    EXPECT_EQ(SoftKeyTable[static_cast<std::size_t>(k)].SubCaption, "") << SoftKeyTable[static_cast<std::size_t>(k)].Name;
  }
}

TEST(SoftKeyLookup, TagsAndPositionsByIdFromTheTable) {
  // Full mode is used so that removals do not disturb these positions and tags.
  const TSoftKeyLookup lookup(TServiceMode::Full);
  // Both "Receiver B" keys carry 12: the last one wins.
  EXPECT_EQ(lookup.KeyByTag(PageId::bbAbsolute, 12), KeyId::btAbsB2);
  EXPECT_EQ(lookup.KeyByTag(PageId::bbAbsolute, 256), KeyId::btAbsR1);
  // An unused tag gives NoKey, so callers of KeyByTag must be ready for it.
  EXPECT_EQ(lookup.KeyByTag(PageId::bbAbsolute, 77), NoKey);
  // Position and tag are independent: this key stands at place 9 but carries tag 15. A handler
  // that needs the marker must read the tag and not count places.
  EXPECT_EQ(lookup.PositionOf(KeyId::btActivateMarker16), 9);
  EXPECT_EQ(TSoftKeyLookup::TagOf(KeyId::btActivateMarker16), 15);
  EXPECT_EQ(lookup.KeyAt(PageId::bbActiveMarker, 9), KeyId::btActivateMarker16);
  // The page has sixteen places, 0 to 15, so 16 is the first index past the end. It and -1 give
  // NoKey instead of reading a neighbouring page's keys.
  EXPECT_EQ(lookup.KeyAt(PageId::bbActiveMarker, 16), NoKey);
  EXPECT_EQ(lookup.KeyAt(PageId::bbActiveMarker, -1), NoKey);
  // PageOf, TagOf, KindOf and FindKey are called without an object because they do not depend on
  // the service mode. PositionOf, KeyAt, KeyByTag and KeyCountOf do.
  EXPECT_EQ(TSoftKeyLookup::PageOf(KeyId::btPloarCpx), PageId::bbPolar);
  EXPECT_EQ(TSoftKeyLookup::KindOf(KeyId::btPoints), TSoftKeyKind::Value);
  EXPECT_EQ(lookup.PositionOf(KeyId::btStimulus), 0);
  // A failed search by name gives an empty optional, unlike KeyAt and KeyByTag, which give NoKey.
  EXPECT_EQ(TSoftKeyLookup::FindKey("btNoSuchKey"), std::nullopt);
  EXPECT_EQ(TSoftKeyLookup::FindKey("btSdtNo"), KeyId::btSdtNo);
}

// Positions are counted among the keys a mode keeps. A removed key still exists in the table, but
// its position is -1 and a tag search passes over it.
TEST(SoftKeyLookup, RemovedKeysReportNoPositionAndAreNotFoundByTag) {
  const TSoftKeyLookup none(TServiceMode::None);
  EXPECT_EQ(none.PositionOf(KeyId::btService), -1);
  // Position 4 is the last of the five keys kept on this page; the service key would follow at 5,
  // as it does in Reduced mode below.
  EXPECT_EQ(none.PositionOf(KeyId::btMiscSetup), 4);
  EXPECT_EQ(none.KeyCountOf(PageId::bbSystem), 5);
  EXPECT_EQ(none.PositionOf(KeyId::btNetwkSetup), -1);
  EXPECT_EQ(none.PositionOf(KeyId::btGFXSetup), -1);
  const TSoftKeyLookup reduced(TServiceMode::Reduced);
  EXPECT_EQ(reduced.PositionOf(KeyId::btService), 5);
  EXPECT_EQ(reduced.PositionOf(KeyId::btTestLevel), -1);
  // Reduced mode keeps three keys on this page, at positions 0 to 2, so this one is the last that
  // stays and btTestLevel is the first to go.
  EXPECT_EQ(reduced.PositionOf(KeyId::btPowerSensorZeroing2), 2);
  // The only key with tag 12 on the service "Power Calibration" page stays.
  EXPECT_EQ(reduced.KeyByTag(PageId::bbFactoryPwrCal, 12), KeyId::btPowerSensorZeroing2);
  // The search is for a key whose tag really is -1. In Reduced mode that key is removed, so
  // nothing matches; the Full lookup on the next line finds it.
  EXPECT_EQ(reduced.KeyByTag(PageId::bbService, -1), NoKey);  // "Power Sensor" is gone
  EXPECT_EQ(TSoftKeyLookup(TServiceMode::Full).KeyByTag(PageId::bbService, -1), KeyId::btPowerSensor);
}

TEST(SoftKeyLookup, EachServiceModeKeepsTheRightKeys) {
  using V = std::vector<std::string>;
  const V system5 = {"Preset", "Print", "About...", "Performance Test", "Misc Setup"};
  // One list serves all three modes: the keys missing from this page are missing whatever the
  // mode.
  const V misc = {"Ref Source", "System Correction", "Beeper", "Power Meter Setup"};
  // The order matters, because Reduced mode is expected to keep just the first four of these
  // eleven captions.
  const V serviceAll = {"Power Calibration", "System Calibration", "EEPROM Info...", "EEPROM...",
                        "Att Control", "Factory Test", "Power Sensor", "Synthesizer Parameters...",
                        "Spur Search...", "Point Timings", "Adapter Measure"};
  // Reduced mode keeps the first three of these eight, up to the zero correction.
  const V pwrAll = {"Select Port", "Calibrate Power", "Power Sensor Zero Correction", "Test Level",
                    "Calibrate Test Level", "R-Rcv Compress at Test Level", "T-Rcv Compress at Test Level",
                    "Power Minimum"};
  // The service key comes last on the page, so its presence does not shift the other five.
  V system6 = system5;
  system6.emplace_back("Service Functions");
  // With mode None the expected service pages are still full. That mode takes away the key leading
  // to them, not the keys they hold, so the pages are cut off and not emptied.
  struct Case {
    TServiceMode Mode;
    V System, Service, Pwr;
  } cases[] = {
      {TServiceMode::None, system5, serviceAll, pwrAll},
      {TServiceMode::Reduced, system6, V(serviceAll.begin(), serviceAll.begin() + 4), V(pwrAll.begin(), pwrAll.begin() + 3)},
      {TServiceMode::Full, system6, serviceAll, pwrAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    const TSoftKeyLookup lookup(c.Mode);
    EXPECT_EQ(KeptCaptions(lookup, PageId::bbSystem), c.System);
    EXPECT_EQ(KeptCaptions(lookup, PageId::bbService), c.Service);
    EXPECT_EQ(KeptCaptions(lookup, PageId::bbFactoryPwrCal), c.Pwr);
    EXPECT_EQ(KeptCaptions(lookup, PageId::bbMiscSetup), misc);
  }
  // A true first argument selects Full. The second one alone gives Reduced, and neither gives
  // None.
  EXPECT_EQ(ServiceModeOf(false, false), TServiceMode::None);
  EXPECT_EQ(ServiceModeOf(false, true), TServiceMode::Reduced);
  EXPECT_EQ(ServiceModeOf(true, false), TServiceMode::Full);
}

TEST(SoftKeyLookup, PagesReachableFromTheRootInEachMode) {
  // The seven pages behind the service key. They explain the counts below: Full reaches 148, and
  // taking these away leaves 141 for None. Reduced gets three back, bbService, bbFactoryPwrCal and
  // bbPortCal, which makes 144.
  const std::set<std::string> hiddenWithoutService = {
      "bbService", "bbFactoryPwrCal", "bbPortCal", "bbAttControl", "bbFactoryTest", "bbPowerSensor",
      "bbAdapterMeasure"};
  // Five pages stay out of reach in all modes, so 153 - 5 = 148 is the most that can be reached.
  // The first two do have parents, but the keys that open them are removed; the other three have
  // no parent at all.
  const std::set<std::string> neverReached = {"bbNetworkSetup", "bbGPIB", "bbPowerSensorCancel", "bbRemoteState",
                                               "bbDDSSweep"};
  struct Case {
    TServiceMode Mode;
    std::size_t Count;
  } cases[] = {{TServiceMode::None, 141}, {TServiceMode::Reduced, 144}, {TServiceMode::Full, 148}};
  for (const auto& c : cases) {
    const auto reached = Reachable(TSoftKeyLookup(c.Mode));
    EXPECT_EQ(reached.size(), c.Count) << static_cast<int>(c.Mode);
    for (PageId page : reached) {
      EXPECT_FALSE(neverReached.count(NameOf(page))) << NameOf(page);
      // The other modes do reach some of these pages, so the check applies to None alone.
      if (c.Mode == TServiceMode::None) {
        EXPECT_FALSE(hiddenWithoutService.count(NameOf(page))) << NameOf(page);
      }
    }
  }
}

TEST(SoftKeyTable, MenuBarItemsResolveToPagesAndKeys) {
  // The arrays tops and perTop both have nine slots and are indexed by the menu, so a different
  // count must stop the test here.
  ASSERT_EQ(MenuTopCount, 9);
  const char* tops[] = {" Trace/Channel ", " Stimulus ",  " Response ",    " Display ", " Calibration ",
                        " Markers ",       " Analysis ", " Save/Recall ", "System"};
  // The blanks around most of these captions are part of the expected text; the last one has none.
  for (int t = 0; t < MenuTopCount; ++t) EXPECT_EQ(MenuTops[static_cast<std::size_t>(t)].Caption, tops[t]);
  int perTop[9] = {};
  int separators = 0;
  for (const auto& entry : MenuEntries) {
    // Separators are counted here too, before the switch sorts the entries by action.
    ++perTop[Index(entry.Top)];
    SCOPED_TRACE(std::string(entry.Caption));
    // Each action needs its own target: a page and no key, a key, a key that holds a value, or
    // nothing for a separator.
    switch (entry.Action) {
      case TMenuAction::Page:
        EXPECT_NE(entry.Page, NoPage);
        EXPECT_EQ(entry.Key, NoKey);
        break;
      case TMenuAction::Key:
        EXPECT_NE(entry.Key, NoKey);
        break;
      case TMenuAction::Edit:
        // Edit opens the value of a key, so it makes sense just for keys of kind Value.
        EXPECT_EQ(KeyInfo(entry.Key).Kind, TSoftKeyKind::Value);
        break;
      case TMenuAction::Separator:
        ++separators;
        EXPECT_EQ(entry.Item, NoMenuItem);
        break;
    }
  }
  // The nine counts add up to 71 entries. Twelve of them are separators, which leaves 59 real
  // items. A new menu entry changes its own menu's count and, if it is a separator, the next line
  // too.
  EXPECT_EQ(std::vector<int>(perTop, perTop + 9), (std::vector<int>{9, 10, 4, 9, 11, 13, 9, 3, 3}));
  EXPECT_EQ(separators, 12);
  EXPECT_EQ(MenuItemCount + separators, MenuEntryCount);
  // Searched by item id, so the test does not depend on where the entry stands in its menu.
  const auto points = std::find_if(MenuEntries.begin(), MenuEntries.end(),
                                   [](const TMenuEntry& e) { return e.Item == MenuItemId::miStimulusPoints; });
  // The iterator is dereferenced next, so a missing entry has to end the test.
  ASSERT_NE(points, MenuEntries.end());
  EXPECT_EQ(points->Action, TMenuAction::Edit);
  EXPECT_EQ(points->Key, KeyId::btPoints);
  EXPECT_EQ(points->Caption, "Points");
}

// The two check rules of the synchronisers, over the keys a page holds now.
TEST(SoftKeys, CheckAtIndexAndByTagCheckNothingOutsideThePage) {
  // Reduced mode gives the page bbService removed keys: it keeps places 0 to 3, so index 4 and tag
  // -1 both point at something that is no longer there.
  TFakeSoftKeys keys(TServiceMode::Reduced);
  struct Case {
    const char* What;
    PageId Page;
    // The marker value is -100 because -1 is itself one of the indexes under test.
    int Index;  // -100: check by tag instead
    int Tag;
    // NoKey means that nothing at all may end up checked.
    KeyId Expected;
  } cases[] = {
      {"index 9", PageId::bbActiveMarker, 9, 0, KeyId::btActivateMarker16},
      {"last index", PageId::bbActiveMarker, 15, 0, KeyId::btActivateMarker15},
      {"index past the end", PageId::bbActiveMarker, 16, 0, NoKey},
      {"negative index", PageId::bbActiveMarker, -1, 0, NoKey},
      {"index of a removed key", PageId::bbService, 4, 0, NoKey},
      {"shared tag: the last key", PageId::bbAbsolute, -100, 12, KeyId::btAbsB2},
      {"missing tag", PageId::bbAbsolute, -100, 5, NoKey},
      {"tag of a removed key", PageId::bbService, -100, -1, NoKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The same fake serves all cases, and the table can start keys checked, so the marks are
    // cleared each time before the call.
    for (auto& key : keys.Keys) key.Checked = false;
    if (c.Index == -100) {
      keys.CheckByTag(c.Page, c.Tag);
    } else {
      keys.CheckAtIndex(c.Page, c.Index);
    }
    std::vector<KeyId> checked;
    // Looks through the whole table and not just the page, so a check that lands on another page's
    // key is caught as well.
    for (int k = 0; k < KeyCount; ++k) {
      if (keys.Keys[static_cast<std::size_t>(k)].Checked) checked.push_back(static_cast<KeyId>(k));
    }
    // Comparing complete lists shows both that the expected key is checked and that no second one
    // is.
    EXPECT_EQ(checked, c.Expected == NoKey ? std::vector<KeyId>{} : std::vector<KeyId>{c.Expected});
  }
}

TEST(LayoutPicture, OneRectangleInsideTheBoundsPerPanelOfTheLayout) {
  // The rectangle starts at 1,1 instead of 0,0, so a drawing that ignores the offset of its bounds
  // crosses the left or top edge and fails.
  const TRect bounds{1, 1, LayoutPictureWidth + 1, LayoutPictureHeight + 1};
  for (int layout = 0; layout < 16; ++layout) {
    SCOPED_TRACE(layout);
    // A new canvas for each layout keeps the rectangles of earlier layouts out of the count.
    TRecordingCanvas canvas;
    DrawLayoutPicture(canvas, layout, bounds);
    const auto rects = canvas.RecordsOf(TCanvasOp::Rectangle);
    // The expected number comes from LayoutPanelCount, which ties the picture to the layout itself
    // and not to numbers repeated here.
    ASSERT_EQ(static_cast<int>(rects.size()), LayoutPanelCount(layout));
    for (const auto& record : rects) {
      EXPECT_GE(record.Rect.Left, bounds.Left);
      EXPECT_GE(record.Rect.Top, bounds.Top);
      EXPECT_LE(record.Rect.Right, bounds.Right);
      EXPECT_LE(record.Rect.Bottom, bounds.Bottom);
      // Keeps panels at least three units wide, so that a layout with many columns does not shrink
      // them to bare lines.
      EXPECT_GT(record.Rect.Right - record.Rect.Left, 2);
    }
  }
  // Layout 16 is the first number past the valid 0 to 15. It must leave no records of any kind,
  // not merely no rectangles.
  TRecordingCanvas none;
  DrawLayoutPicture(none, 16, bounds);
  EXPECT_TRUE(none.Records().empty());
}

}  // namespace
