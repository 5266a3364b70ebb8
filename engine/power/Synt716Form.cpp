/*
 * Moves the synthesizer settings between their stored units and the texts of the edits. One
 * constant table ties each edit to a settings member through a member pointer, and showing and
 * applying both loop over it, so EditText, the table and the value array share one index. The form
 * hooks itself into the settings object, which can then refresh the edits when it restores its
 * defaults. Apply parses everything into a local array before it writes a setting.
 */
#include "engine/power/Synt716Form.h"

#include <cmath>

#include "core/Errors.h"
#include "core/FloatText.h"
#include "core/NumberText.h"

namespace {
constexpr double MHz = 1e6;
using G = TSynt716Group;
using U = TSynt716Unit;

// Values show with the general format of 15 digits; the down-mixer oscillators with 20 so
// that the auxiliary one's repeating fraction shows whole.
constexpr TSynt716FieldInfo Fields[Synt716FieldCount] = {
    {"edIFAccuracy", " IF Accuracy, Hz", U::Hz, G::Misc, 15, &TSynt716::IFAccuracy},
    {"edDDSReference", "DDS Reference, MHz", U::MHz, G::Misc, 15, &TSynt716::DDSReference},
    {"edDownMixerLO1", "Main, MHz", U::MHz, G::DownmixerLO, 20, &TSynt716::DownMixerLO1},
    {"edDownMixerLO2", "Auxiliary, MHz", U::MHz, G::DownmixerLO, 20, &TSynt716::DownMixerLO2},
    {"edDDSFrequencyMin", "Low Frequency, MHz", U::MHz, G::DdsSpan, 15, &TSynt716::DDSFrequencyMin},
    {"edDDSFrequencyMax", "High Frequency, MHz", U::MHz, G::DdsSpan, 15, &TSynt716::DDSFrequencyMax},
    {"edSyntFrequencyMin", "Synt Low Cutoff, MHz", U::MHz, G::Misc, 15, &TSynt716::SyntFrequencyMin},
    {"edHalfOktaveHigh", "High Octave, MHz", U::MHz, G::HalfOctave, 15, &TSynt716::HalfOktaveHigh},
    {"edHalfOktaveLow", "Low Octave, MHz", U::MHz, G::HalfOctave, 15, &TSynt716::HalfOktaveLow},
    {"edTauThreshold", "Treshold, MHz", U::MHz, G::MesureDelay, 15, &TSynt716::TauThreshold},
    {"edDelay1", "Below Thd, ms", U::Ms, G::MesureDelay, 15, &TSynt716::Delay1},
    {"edDelay2", "Above Thd, ms", U::Ms, G::MesureDelay, 15, &TSynt716::Delay2},
    {"edPortSwitchDelay", "Port Switching, ms", U::Ms, G::MesureDelay, 15, &TSynt716::PortSwitchDelay},
    {"edThdx2x3", "Thd x2/x3, MHz", U::MHz, G::Multiplier, 15, &TSynt716::Thdx2x3},
    {"edFilterx2", "Filter x2, MHz", U::MHz, G::Multiplier, 15, &TSynt716::Filterx2},
    {"edFilterx3", "Filter x3, MHz", U::MHz, G::Multiplier, 15, &TSynt716::Filterx3},
};

// Settings are stored in Hz and ms, so only the MHz edits need a factor: 1600 in an edit is stored
// as 1.6e9.
double UnitScale(TSynt716Unit unit) { return unit == TSynt716Unit::MHz ? MHz : 1.0; }
}  // namespace

std::span<const TSynt716FieldInfo, Synt716FieldCount> Synt716Fields() { return Fields; }

const char* Synt716GroupCaption(TSynt716Group group) {
  switch (group) {
    case G::Misc: return " Misc Parameters ";
    case G::MesureDelay: return " Mesure Delay ";
    case G::DdsSpan: return " DDS Span ";
    case G::HalfOctave: return " Half Octave Filter Frequencies ";
    case G::DownmixerLO: return " Downmixer LO Frequency ";
    case G::Multiplier: return " 835 Parameters ";
  }
  return "";
}

// The hook captures this form, so the settings object must outlive it; there is a single hook, and
// a second form on the same settings would take it over.
TSynt716Form::TSynt716Form(TSynt716& synt) : Synt(synt) {
  Synt.OnShowValues = [this] { ShowValues(); };
  ShowValues();
}

// Without this the settings would call into a destroyed form at the next RestoreDefaults.
TSynt716Form::~TSynt716Form() { Synt.OnShowValues = nullptr; }

std::string TSynt716Form::FormatField(const TSynt716FieldInfo& field, double value) {
  return FormatGeneral(value / UnitScale(field.Unit), field.Digits);
}

// Overwrites whatever was typed and not yet applied.
void TSynt716Form::ShowValues() {
  for (std::size_t i = 0; i < Synt716FieldCount; ++i)
    EditText[i] = FormatField(Fields[i], Synt.*(Fields[i].Field));
  MirrorIF2Checked = Synt.MirrorIF2;
}

// The defaults go into the live settings at once, before any Apply. TSynt716::LoadDefaults does
// not fire the hook, so the edits are refreshed here.
void TSynt716Form::LoadDefaults() {
  Synt.LoadDefaults();
  ShowValues();
}

TSynt716ApplyResult TSynt716Form::Apply() {
  std::array<double, Synt716FieldCount> values{};
  for (std::size_t i = 0; i < Synt716FieldCount; ++i) {
    try {
      values[i] = StrToFloatAnySeparator(EditText[i]) * UnitScale(Fields[i].Unit);
    } catch (const EConvertError& e) {
      // Nothing has been stored yet, so returning here leaves every setting as it was.
      return {false, static_cast<int>(i), e.what()};
    }
    // A number too large to hold once scaled to Hz is as unusable as no number.
    if (!std::isfinite(values[i]))
      return {false, static_cast<int>(i), "'" + EditText[i] + "' is not a valid floating point value"};
  }
  for (std::size_t i = 0; i < Synt716FieldCount; ++i) Synt.*(Fields[i].Field) = values[i];
  Synt.MirrorIF2 = MirrorIF2Checked;
  // Validate may raise, cap or swap the stored values; the edits keep the typed text until the
  // next ShowValues.
  Synt.Validate();
  return {true, -1, {}};
}
