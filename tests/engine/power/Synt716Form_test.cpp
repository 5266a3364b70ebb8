/*
 * Checks the settings form against a live settings object: the tests choose a model row, build the
 * settings and then the form over them, put text into the edits and look at what reaches the
 * settings. The row has to be chosen first because the defaults depend on it. Apply carries values
 * from the edits to the settings, and a restore of the settings calls back into the form to
 * refresh the edits for as long as the form exists.
 */
#include "engine/power/Synt716Form.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ModelRow.h"

namespace {

constexpr double IF = 10.7e6;

// The index serves both EditText and BadField, so these share the order of Synt716Fields. An
// unknown name records a failure without stopping the test, and 0 then keeps the caller's index
// valid.
int FieldIndex(const char* editName) {
  const auto fields = Synt716Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (std::string(fields[i].EditName) == editName) return static_cast<int>(i);
  ADD_FAILURE() << "no edit " << editName;
  return 0;
}

std::string& Edit(TSynt716Form& form, const char* editName) { return form.EditText[FieldIndex(editName)]; }

TEST(Synt716Form, ShowsEveryFieldInItsUnit) {
  UseModelRow(3);
  TSynt716 s;
  TSynt716Form form(s);
  // Frequencies show in MHz, so 84.5e6 Hz reads 84.5, while the accuracy stays in Hz and the
  // delays in ms. The second oscillator, 1839 + 1/11 MHz, shows a long tail of digits so that an
  // untouched edit reads back as the same double.
  const std::pair<const char*, const char*> shown[] = {
      {"edIFAccuracy", "0.001"},         {"edDDSReference", "320"},
      {"edDownMixerLO1", "1839"},        {"edDownMixerLO2", "1839.0909090909090082"},
      {"edDDSFrequencyMin", "84.5"},     {"edDDSFrequencyMax", "85.5"},
      {"edSyntFrequencyMin", "1600"},    {"edHalfOktaveHigh", "2200"},
      {"edHalfOktaveLow", "1000"},       {"edTauThreshold", "10"},
      {"edDelay1", "0.2"},               {"edDelay2", "0.07"},
      {"edPortSwitchDelay", "10"},       {"edThdx2x3", "5500"},
      {"edFilterx2", "3900"},            {"edFilterx3", "6400"},
  };
  for (auto [edit, text] : shown) EXPECT_EQ(Edit(form, edit), text) << edit;
  EXPECT_FALSE(form.MirrorIF2Checked);
}

TEST(Synt716Form, ApplyStoresEveryEditScaledAndValidates) {
  UseModelRow(3);
  TSynt716 s;
  TSynt716Form form(s);
  Edit(form, "edIFAccuracy") = "0.0001";        // raised to 0.001
  Edit(form, "edDDSReference") = "300,5";        // either decimal mark
  Edit(form, "edDDSFrequencyMin") = "86";        // the span is swapped
  Edit(form, "edDDSFrequencyMax") = " 84 ";
  Edit(form, "edDelay1") = "400";                // clamped to 327.6 ms
  Edit(form, "edDelay2") = "0.05";
  Edit(form, "edFilterx3") = "7e3";
  form.MirrorIF2Checked = true;

  const TSynt716ApplyResult result = form.Apply();
  EXPECT_TRUE(result.Applied);
  EXPECT_EQ(result.BadField, -1);
  EXPECT_EQ(s.IFAccuracy, 0.001);
  EXPECT_EQ(s.DDSReference, 300.5e6);
  EXPECT_EQ(s.DDSFrequencyMin, 84e6);
  EXPECT_EQ(s.DDSFrequencyMax, 86e6);
  EXPECT_EQ(s.Delay1, 327.6);
  EXPECT_EQ(s.Delay2, 0.05);
  EXPECT_EQ(s.Filterx3, 7000e6);
  EXPECT_TRUE(s.MirrorIF2);
  // Untouched edits read back as the values they showed.
  EXPECT_EQ(s.DownMixerLO2, (1839 + 1.0 / 11) * 1e6);
  EXPECT_EQ(s.HalfOktaveLow, 1000e6);
}

// Valid edits are typed beside the bad one and must not reach the settings either, even when the
// bad edit is the last: the whole form has to parse before anything is stored.
TEST(Synt716Form, AnEditThatIsNotANumberChangesNothing) {
  struct TCase {
    const char* Edit;
    const char* Text;
  };
  // 1e305 parses as a number, but taken as MHz it is 1e311 Hz, beyond the largest double of about
  // 1.8e308.
  const TCase cases[] = {
      {"edDelay2", "abc"},           // after edits that parsed
      {"edIFAccuracy", ""},          // the first edit
      {"edFilterx3", "1.5.2"},       // the last edit
      {"edDDSReference", "1,5.0"},   // both decimal marks
      {"edThdx2x3", "1e305"},        // too large once in Hz
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Edit);
    UseModelRow(3);
    TSynt716 s;
    TSynt716Form form(s);
    Edit(form, "edDDSReference") = "100";
    Edit(form, "edDelay1") = "400";
    Edit(form, "edFilterx2") = "4000";
    form.MirrorIF2Checked = true;
    // Typed last so that it wins in the case where the bad edit is edDDSReference, which was given
    // 100 above.
    Edit(form, c.Edit) = c.Text;

    const TSynt716ApplyResult result = form.Apply();
    EXPECT_FALSE(result.Applied);
    EXPECT_EQ(result.BadField, FieldIndex(c.Edit));
    EXPECT_NE(result.Message.find(c.Text), std::string::npos) << result.Message;
    EXPECT_EQ(s.DDSReference, 320e6);
    EXPECT_EQ(s.Delay1, 0.2);
    EXPECT_EQ(s.Filterx2, 3900e6);
    EXPECT_FALSE(s.MirrorIF2);
    // The edits keep what was typed, so the operator can correct it.
    EXPECT_EQ(Edit(form, c.Edit), c.Text);
  }
}

TEST(Synt716Form, DefaultsAndPresetRefreshTheEdits) {
  UseModelRow(6);
  TSynt716 s;
  {
    TSynt716Form form(s);
    Edit(form, "edDownMixerLO1") = "1700";
    ASSERT_TRUE(form.Apply().Applied);
    EXPECT_EQ(s.DownMixerLO1, 1700e6);

    Edit(form, "edDelay1") = "5";
    form.LoadDefaults();  // the "Defaults" button
    EXPECT_EQ(s.DownMixerLO1, 1800e6);
    EXPECT_EQ(Edit(form, "edDownMixerLO1"), "1800");
    EXPECT_EQ(Edit(form, "edDelay1"), "0.2");

    // Setting and edit get two different stale values, so 0.2 in the edit can only come from the
    // restored default.
    s.Delay1 = 3;
    Edit(form, "edDelay1") = "5";
    s.RestoreDefaults();  // the main window's preset while the form is open
    EXPECT_EQ(Edit(form, "edDelay1"), "0.2");
  }
  // A closed form is no longer told.
  EXPECT_FALSE(s.OnShowValues);
  // A callback left behind would run here on a form that has already been destroyed.
  s.RestoreDefaults();
}

}  // namespace
