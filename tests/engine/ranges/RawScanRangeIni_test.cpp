/*
 * Checks that the settings of a raw scan range survive a trip through a TFastIni section. Ranges
 * are compared through the text they save, so a setting lost on either the way out or the way in
 * shows as a different line. Loading is also checked against bad values, which have to end up
 * within the limits of the setters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FastIni.h"
#include "tests/support/RawRangeFixture.h"

namespace {

const std::string Section = "Channel0";

TStrings SavedText(const TRawScanRange& range) {
  TFastIni ini("");
  range.SaveToIni(&ini, Section);
  return ini.GetStrings();
}

TEST_F(RawRangeTest, SavedSettingsLoadIntoAFreshRangeAndSaveTheSameText) {
  Range->BeginUpdate();
  Range->SetStartFrequency(1e8);
  Range->SetAverageEnabled(true);
  Range->SetAverageFactor(16);
  Range->SetTriggerMode(TTriggerMode::Hold);
  Range->SetFOMState(true);
  Range->SetFOMOffset(1, 10.7e6);  // selects port 2
  Range->SetFOMMultiplier(0, -3);
  Range->SetFOMDivider(0, 7);
  Range->SetFOMAdjValue(0, -123);
  Range->SetFOMAdjValue(1, 4567);
  Range->SetFOMAdjust(true);
  Range->SetFOMAdjContinuous(true);
  Range->SetFOMAdjPeriod(3);
  Range->SetSystemCorrection(false);
  Range->EndUpdate();
  const TStrings saved = SavedText(*Range);
  // Only the end of the text is compared. Settings left alone have no line here: port 1 has a
  // multiplier and a divider but no offset, port 2 an offset but no multiplier.
  const TStrings expectedTail = {
      "AverageEnabled=1", "AverageFactor=16", "TriggerMode=0", "FOMState=1", "FOMAdjust=1", "FOMAdjPort=1",
      "FOMAdjContinuos=1", "FOMAdjPeriod=3", "SystemCorrection=0", "FOMMultiplier[0]=-3", "FOMDivider[0]=7",
      "FOMAdjValue[0]=-123", "FOMOffset[1]=10700000", "FOMAdjValue[1]=4567", ""};
  ASSERT_GE(saved.size(), expectedTail.size());
  EXPECT_EQ(TStrings(saved.end() - expectedTail.size(), saved.end()), expectedTail);

  // Saved again because MakeRange replaces the range, and the text in saved can't be loaded from.
  TFastIni ini("");
  Range->SaveToIni(&ini, Section);
  MakeRange();
  int builds = Range->Builds;
  Range->LoadFromIni(&ini, Section);
  EXPECT_EQ(SavedText(*Range), saved);
  // All the keys together cost one build and one change report, not one for each setter.
  EXPECT_EQ(Range->Builds, builds + 1);
  EXPECT_EQ(Flags.size(), 1u);
}

TEST_F(RawRangeTest, DefaultsWriteNoKeyOfTheRawRange) {
  TFastIni ini("");
  Range->SaveToIni(&ini, Section);
  EXPECT_FALSE(ini.SectionExists(Section));
}

TEST_F(RawRangeTest, ValuesFromAFileGoThroughTheSetters) {
  TFastIni ini("");
  ini.SetStrings({"[" + Section + "]", "AverageFactor=0", "TriggerMode=7", "FOMAdjust=1", "FOMAdjPort=5", "FOMAdjPeriod=258",
                  "FOMMultiplier[0]=5000", "FOMDivider[1]=0", "FOMOffset[0]=nan", "FOMAdjValue[1]=9e9"});
  Range->SetTriggerMode(TTriggerMode::Single);
  Range->LoadFromIni(&ini, Section);
  EXPECT_EQ(Range->AverageFactor, 1);
  EXPECT_EQ(Range->TriggerMode, TTriggerMode::Single);
  EXPECT_EQ(Range->FOMAdjPort, 1);
  // 258 comes back as 2, its remainder modulo 256.
  EXPECT_EQ(Range->FOMAdjPeriod, 2);
  EXPECT_EQ(Range->GetFOMMultiplier(0), 1000);
  EXPECT_EQ(Range->GetFOMDivider(1), 1);
  EXPECT_EQ(Range->GetFOMOffset(0), 0);
  EXPECT_EQ(Range->GetFOMAdjValue(1), 500000);
}

}  // namespace
