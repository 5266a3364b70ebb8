/*
 * Checks the marker settings: setters that clamp and give notice only on a real change, state keys
 * written only for values off their defaults, and the accessor that finds the module in the
 * application context. Saving and loading go through an ini object in memory, so no file is
 * involved.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/AppContext.h"
#include "core/FastIni.h"
#include "display/model/MarkerProperties.h"

namespace {

TEST(MarkerPropertiesTest, SettersClampAndFireOnlyOnChange) {
  TMarkerProperties p;
  EXPECT_EQ(p.StimulusPrecision, 8);
  EXPECT_EQ(p.ResponsePrecision, 5);
  EXPECT_FALSE(p.MarkerTable);
  int changes = 0;
  p.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &p);
    ++changes;
  };
  struct Case {
    void (TMarkerProperties::*set)(int);
    int value, expected;
    int TMarkerProperties::*field;
  } cases[] = {
      {&TMarkerProperties::SetStimulusPrecision, 3, 5, &TMarkerProperties::StimulusPrecision},
      {&TMarkerProperties::SetStimulusPrecision, 14, 13, &TMarkerProperties::StimulusPrecision},
      {&TMarkerProperties::SetResponsePrecision, 0, 3, &TMarkerProperties::ResponsePrecision},
      {&TMarkerProperties::SetResponsePrecision, 12, 8, &TMarkerProperties::ResponsePrecision},
  };
  // Stimulus precision is held to 5..13 and response precision to 3..8. Setting 14 stores 13 with
  // one notice; setting 13 and then 14 again changes nothing, so the count stays at 1.
  for (const Case& c : cases) {
    changes = 0;
    (p.*c.set)(c.value);
    EXPECT_EQ(p.*c.field, c.expected);
    EXPECT_EQ(changes, 1);
    (p.*c.set)(c.expected);
    (p.*c.set)(c.value);  // clamps onto the stored value
    EXPECT_EQ(changes, 1);
  }
  changes = 0;
  p.SetMarkerTable(false);
  p.SetMarkerTable(true);
  p.SetMarkerTable(true);
  EXPECT_EQ(changes, 1);
}

TEST(MarkerPropertiesTest, StateKeysOnlyWhenNotAtDefault) {
  TMarkerProperties p;
  TFastIni empty("");
  p.SaveToIni(&empty, "NWA State");
  EXPECT_FALSE(empty.SectionExists("NWA State"));

  p.SetStimulusPrecision(10);
  p.SetMarkerTable(true);
  TFastIni ini("");
  p.SaveToIni(&ini, "NWA State");
  TStrings lines;
  ini.ReadSectionValues("NWA State", lines);
  EXPECT_EQ(lines, (TStrings{"StimulusPrecision=10", "MarkerTable=1"}));

  // Read back, and a state without the keys gives the defaults again.
  TMarkerProperties q;
  // Set off its default first: the ini has no key for it, so loading must bring back 5 instead of
  // leaving 7.
  q.SetResponsePrecision(7);
  q.LoadFromIni(&ini, "NWA State");
  EXPECT_EQ(q.StimulusPrecision, 10);
  EXPECT_EQ(q.ResponsePrecision, 5);
  EXPECT_TRUE(q.MarkerTable);
  q.LoadFromIni(&empty, "NWA State");
  EXPECT_EQ(q.StimulusPrecision, 8);
  EXPECT_EQ(q.ResponsePrecision, 5);
  EXPECT_FALSE(q.MarkerTable);
}

TEST(MarkerPropertiesTest, CheckedAccessorSeesOnlyTheWholeModule) {
  EXPECT_EQ(GetMarkerProperties(), nullptr);
  TMarkerPropertiesBase base;
  TAppContext::Instance().Attach(&base);
  EXPECT_EQ(GetMarkerProperties(), nullptr);
  // Installed under the base type, the same slot the bare base took above, where the accessor
  // answered null.
  TMarkerProperties* whole =
      TAppContext::Instance().Install<TMarkerPropertiesBase>(std::make_unique<TMarkerProperties>());
  EXPECT_EQ(GetMarkerProperties(), whole);
  whole->SetResponsePrecision(7);
  EXPECT_EQ(MarkerProperties->ResponsePrecision, 7);
}

}  // namespace
