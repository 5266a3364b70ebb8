/*
 * Turns a trace's settings into texts and back, for commands and for saved states, and decides
 * what its X axis means. Keyword tables translate between words and enumeration numbers, while the
 * axis methods pass to the transform's time range or to the channel's range. Saving writes the
 * settings that differ from their defaults into one section. Loading reads them back with
 * recalculation held, recalculates once if that is owed, and then loads the markers, the limit
 * line and the ripple limit.
 */
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/IniFiles.h"
#include "core/IniTableWalk.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"

namespace {

// Keywords are matched as prefixes of the text, case ignored, in table order.
struct TKeyword {
  const char* Word;
  // The number of the setting's enumerator. MatchKeyword casts it back without a check, so the
  // tables have to follow the enumerations.
  int Value;
};

// The value of the first keyword the text starts with; a text that starts with none raises
// command error `code`.
template <class T, std::size_t N>
T MatchKeyword(const std::array<TKeyword, N>& table, const std::string& text, int code, const char* error) {
  for (const TKeyword& k : table) {
    // The text may go on after the keyword: PHASE matches PHAS and gives 2.
    if (StartsWithIgnoringCase(text, k.Word)) return static_cast<T>(k.Value);
  }
  RaiseCommandError(code, error);
}

// The reverse lookup gives the short word, and an empty text for a value the table lacks.
template <std::size_t N>
std::string KeywordOf(const std::array<TKeyword, N>& table, int value) {
  for (const TKeyword& k : table) {
    if (k.Value == value) return k.Word;
  }
  return {};
}

constexpr std::array<TKeyword, 16> FormatWords = {{{"MLOG", 0},
                                                   {"SWR", 1},
                                                   {"PHAS", 2},
                                                   {"UPH", 3},
                                                   {"GDEL", 4},
                                                   {"MLIN", 5},
                                                   {"REAL", 6},
                                                   {"IMAG", 7},
                                                   {"SLOG", 8},
                                                   {"SLIN", 9},
                                                   {"SCOM", 10},
                                                   {"SMIT", 11},
                                                   {"SADM", 12},
                                                   {"PLOG", 13},
                                                   {"PLIN", 14},
                                                   {"POL", 15}}};
// NORM is 4 although it is listed first; LoadSettingsFromIni uses the same number as its default.
constexpr std::array<TKeyword, 5> DataMathWords = {{{"NORM", 4}, {"DIV", 0}, {"MULT", 1}, {"SUBT", 2}, {"ADD", 3}}};
constexpr std::array<TKeyword, 8> ConvWords = {
    {{"ZREF", 0}, {"ZTR", 1}, {"YREF", 2}, {"YTR", 3}, {"INV", 4}, {"ZTSH", 5}, {"YTSH", 6}, {"CONJ", 7}}};
constexpr std::array<TKeyword, 4> GatingShapeWords = {{{"MAX", 3}, {"WIDE", 2}, {"NORM", 1}, {"MIN", 0}}};
constexpr std::array<TKeyword, 2> GatingTypeWords = {{{"BPAS", 0}, {"NOTC", 1}}};

}  // namespace

// --- Keyword texts.

void TTrace::SetFormatText(const std::string& text) {
  // The word is matched before the setter runs, so an unknown one raises its error and the format
  // stays as it was. The data math, conversion and gating setters below work alike.
  SetFormatType(MatchKeyword<TFormatType>(FormatWords, text, 209, "Invalid format specifier"));
}

std::string TTrace::GetFormatText() const { return KeywordOf(FormatWords, static_cast<int>(FormatType)); }

void TTrace::SetDataMathText(const std::string& text) {
  SetDataMath(MatchKeyword<TDataMath>(DataMathWords, text, 210, "Invalid data math specifier"));
}

std::string TTrace::GetDataMathText() const { return KeywordOf(DataMathWords, static_cast<int>(DataMath)); }

void TTrace::SetConvFunctionText(const std::string& text) {
  SetConvFunction(MatchKeyword<TConvFunction>(ConvWords, text, 217, "Invalid conversion specifier"));
}

std::string TTrace::GetConvFunctionText() const { return KeywordOf(ConvWords, static_cast<int>(ConvFunction)); }

void TTrace::SetGatingShapeText(const std::string& text) {
  SetGatingShape(MatchKeyword<TGatingShape>(GatingShapeWords, text, 218, "Invalid gating shape specifier"));
}

std::string TTrace::GetGatingShapeText() const { return KeywordOf(GatingShapeWords, static_cast<int>(GatingShape)); }

void TTrace::SetGatingTypeText(const std::string& text) {
  SetGatingType(MatchKeyword<TGatingType>(GatingTypeWords, text, 219, "Invalid gating type specifier"));
}

std::string TTrace::GetGatingTypeText() const { return KeywordOf(GatingTypeWords, static_cast<int>(GatingType)); }

// The type keyword chooses band pass or low pass; a low-pass trace keeps its stimulus.
void TTrace::SetTransformTypeText(const std::string& text) {
  // Unlike with the table keywords, a word that is neither of the two is ignored without an error.
  if (StartsWithIgnoringCase(text, "BPAS")) SetTransformType(TTransformType::BandPassImpulse);
  if (StartsWithIgnoringCase(text, "LPAS") && TransformType == TTransformType::BandPassImpulse)
    SetTransformType(TTransformType::LowPassImpulse);
}

std::string TTrace::GetTransformTypeText() const {
  // One setting of three values is read through two words: band-pass impulse gives BPAS and IMP,
  // low-pass impulse LPAS and IMP, low-pass step LPAS and STEP.
  return TransformType == TTransformType::BandPassImpulse ? "BPAS" : "LPAS";
}

// The stimulus keyword chooses step or impulse; impulse only turns a step back.
void TTrace::SetTransformStimulusText(const std::string& text) {
  // STEP also takes a band-pass trace to low pass, since the step type set here is the low-pass
  // one.
  if (StartsWithIgnoringCase(text, "STEP")) SetTransformType(TTransformType::LowPassStep);
  if (StartsWithIgnoringCase(text, "IMP") && TransformType == TTransformType::LowPassStep)
    SetTransformType(TTransformType::LowPassImpulse);
}

std::string TTrace::GetTransformStimulusText() const {
  return TransformType == TTransformType::LowPassStep ? "STEP" : "IMP";
}

void TTrace::SetParameterText(const std::string& text) {
  static constexpr std::array<TKeyword, 8> words = {{{"S11", MeasParam::S11},
                                                     {"S21", MeasParam::S21},
                                                     {"S12", MeasParam::S12},
                                                     {"S22", MeasParam::S22},
                                                     {"R1", MeasParam::R1},
                                                     {"R2", MeasParam::R2},
                                                     {"A", MeasParam::A},
                                                     {"B", MeasParam::B}}};
  for (const TKeyword& k : words) {
    // The whole text has to match, case included; anything else leaves the parameter alone without
    // an error.
    if (text == k.Word) {
      SetParameter(k.Value);
      return;
    }
  }
}

std::string TTrace::GetParameterText() const { return GetParameterName(Parameter); }

std::string TTrace::GetParameterName(TMeasParam code) const {
  // SPort counts from 0 and is shown from 1: SPort 1 gives A(2). These names are labels to read;
  // SetParameterText takes a plain A.
  const std::string port = "(" + std::to_string(SPort + 1) + ")";
  switch (code) {
    case MeasParam::S11: return "S11";
    case MeasParam::S21: return "S21";
    case MeasParam::S12: return "S12";
    case MeasParam::S22: return "S22";
    case MeasParam::R1: return "R1(1)";
    case MeasParam::R2: return "R2(2)";
    case MeasParam::A: return "A" + port;
    case MeasParam::B: return "B" + port;
    case MeasParam::PowerSensor: return "Power Sensor" + port;
    default: return {};
  }
}

std::string TTrace::GetCorrectionStatusText() const {
  std::string label;
  Range->GetCorrectionLabel(GetSourcePort(), GetReceiverPort(), label, Parameter);
  return label;
}

// --- The X axis: the transform's time range while it is on, else the sweep.

double TTrace::GetAxisMinLimit() const { return Transform ? GetTimeMinLimit() : Range->GetAxisMinLimit(); }
double TTrace::GetAxisMaxLimit() const { return Transform ? GetTimeMaxLimit() : Range->GetAxisMaxLimit(); }

void TTrace::SetAxisStart(double x) {
  // With the transform on this moves the trace's own time window; with it off it changes the
  // channel's range, which the channel's other traces use too. Stop, center and span follow the
  // same rule.
  if (Transform) SetTransformStart(x);
  else Range->SetAxisStart(x);
}

void TTrace::SetAxisStop(double x) {
  if (Transform) SetTransformStop(x);
  else Range->SetAxisStop(x);
}

void TTrace::SetAxisCenter(double x) {
  if (Transform) SetTransformCenter(x);
  else Range->SetAxisCenter(x);
}

void TTrace::SetAxisSpan(double x) {
  if (Transform) SetTransformSpan(x);
  else Range->SetAxisSpan(x);
}

std::string TTrace::GetAxisUnitText() const { return Transform ? LangText("s", "с") : Range->GetAxisUnitText(); }

bool TTrace::IsAxisFrequencyOrTime() const { return Transform || Range->SweepType != TSweepType::Power; }

double TTrace::GetPointStimulus(int i) const {
  // The transform is tested first because it replaces the sweep axis whatever the sweep type is.
  // FindPointIndex and the interpolation take their X values from here.
  if (Transform) return GetPointTime(i);
  if (Range->SweepType == TSweepType::Power) return Range->GetPointPower(i);
  return Range->GetPointFrequency(i);
}

double TTrace::GetPointTime(int i) const {
  const int p = Range->Points;
  // The ends are returned as stored, so rounding cannot move them, and index 0 returns before a
  // single point would divide by zero. Eleven points from 0 to 10 ns put index 3 at 3 ns.
  if (i == 0) return TransformStart;
  if (i == p - 1) return TransformStop;
  return TransformStart + i * (TransformStop - TransformStart) / (p - 1);
}

namespace {
// Depends on the order of the axis kinds: those numbered up to Segment have to be the frequency
// ones.
bool IsFrequencyAxis(std::uint8_t kind) { return kind <= AxisKind::Segment; }
}  // namespace

// Markers keep their X values (frequency) across sweep limit changes; across a change of
// the kind of axis they keep their relative positions instead.
void TTrace::SetAxis(std::uint8_t kind, double start, double stop) {
  if (kind == AxisKind && SameValue(start, AxisStart) && SameValue(stop, AxisStop)) return;
  std::array<double, TMarkers::MarkerCount> xs{};
  // The X values are read while the old limits still stand, because a marker's position is an axis
  // fraction: on a linear axis 0.5 means 5 from 0 to 10, but 10 from 0 to 20.
  for (int i = 0; i < TMarkers::MarkerCount; ++i) xs[static_cast<std::size_t>(i)] = Markers->Marker(i)->GetX();
  const double oldStart = AxisStart;
  const double oldStop = AxisStop;
  const std::uint8_t oldKind = AxisKind;
  AxisStart = start;
  AxisStop = stop;
  AxisKind = kind;
  // A change between two frequency kinds goes on and puts the X values back; a change to or from
  // another kind stops here.
  if (kind != oldKind && (!IsFrequencyAxis(kind) || !IsFrequencyAxis(oldKind))) return;
  // On an axis of no width AxisValueToFraction gives 0 for any X, so the markers would lose their
  // places.
  if (SameValue(oldStart, oldStop) || SameValue(start, stop)) return;
  // With coupled markers just the active trace puts the values back.
  if (Channel()->GetMarkersCoupled() && !IsActive()) return;
  // The other markers' X values are relative to the reference marker: it goes first.
  TMarker* reference = Markers->Marker(TMarkers::ReferenceMarker);
  if (reference->Enabled) reference->SetX(xs[TMarkers::ReferenceMarker]);
  for (int i = 0; i < TMarkers::MarkerCount; ++i) {
    if (i == TMarkers::ReferenceMarker) continue;
    TMarker* m = Markers->Marker(i);
    if (m->Enabled) m->SetX(xs[static_cast<std::size_t>(i)]);
  }
}

// --- State.

namespace {
constexpr const char* ScaleKey = "ScaleDiv";
constexpr const char* RefValueKey = "ReferenceValue";
constexpr const char* RefPositionKey = "ReferencePosition";

// These save types carry the memory trace; saving and loading share the test so that they agree.
bool HasMemoryKeys(int saveType) { return saveType == 2 || saveType == 3; }

// The texts of every format's scale keys in a section, as lookups find them: the last line
// of a key, none for a key the section lacks. Read in one walk: beside the memory's
// thousands of indexed keys, a lookup of each would index every one of them.
struct TFormatKeyTexts {
  // The first index is the format, the second the key in the order of names below. The texts are
  // views of the lines that the walk hands out, so those have to outlive this object.
  std::array<std::array<std::string_view, 3>, FormatCount> Text;
  std::array<std::array<bool, 3>, FormatCount> Found{};

  TFormatKeyTexts(const TCustomIniFile& ini, std::string_view section) {
    static constexpr std::array<std::string_view, 3> names = {ScaleKey, RefValueKey, RefPositionKey};
    ini.ForEachSectionValue(section, [&](std::string_view line) {
      // Only keys of the form IndexedKey(name, i) are read: no sign, no leading zero.
      if (line.empty() || (line[0] != 'S' && line[0] != 'R')) return true;
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) return true;
      const std::string_view key = line.substr(0, eq);
      for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string_view name = names[c];
        // The shortest valid key is the name, two brackets and one digit, hence the 3; testing the
        // length first also guards the index that follows it. In ScaleDiv[12] the name has 8
        // characters, so the digits are the 2 characters from place 9.
        if (key.size() < name.size() + 3 || key[name.size()] != '[' || key.back() != ']' || !key.starts_with(name))
          continue;
        const std::string_view digits = key.substr(name.size() + 1, key.size() - name.size() - 2);
        if (digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) break;
        int index = 0;
        // A character that is not a digit turns index to -1 and it stays there, so 1x is dropped
        // by the range test before it can index the arrays.
        for (char d : digits) index = d >= '0' && d <= '9' && index >= 0 ? index * 10 + (d - '0') : -1;
        if (index < 0 || index >= FormatCount) break;
        Text[static_cast<std::size_t>(index)][c] = line.substr(eq + 1);
        Found[static_cast<std::size_t>(index)][c] = true;
        break;
      }
      return true;
    });
  }
};
}  // namespace

void TTrace::SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  // A value equal to its default is not written, so the defaults here and in LoadSettingsFromIni
  // have to agree; a difference would change a setting on its way through a file. The places in d
  // are shared by both methods for that reason.
  const auto& d = TraceDefaultTable;
  auto i32 = [](auto v) { return static_cast<int>(v); };
  WriteIntegerIfNotDefault(ini, section, "Parameter", Parameter, InitialParameter);
  WriteIntegerIfNotDefault(ini, section, "SPort", SPort, 0);
  WriteIntegerIfNotDefault(ini, section, "DataMath", i32(DataMath), i32(TDataMath::Norm));
  WriteFloatIfNotDefault(ini, section, "PhaseOffset", PhaseOffset, d[0]);
  WriteFloatIfNotDefault(ini, section, "ElectricalDelay", ElectricalDelay, d[1]);
  WriteBoolIfNotDefault(ini, section, "Conversion", Conversion, false);
  WriteIntegerIfNotDefault(ini, section, "ConvFunction", i32(ConvFunction), 0);
  WriteIntegerIfNotDefault(ini, section, "FormatType", i32(FormatType), 0);
  WriteBoolIfNotDefault(ini, section, "Transform", Transform, false);
  WriteBoolIfNotDefault(ini, section, "Gating", Gating, false);
  WriteBoolIfNotDefault(ini, section, "Smoothing", Smoothing, false);
  WriteFloatIfNotDefault(ini, section, "SmoAperture", SmoAperture, d[2]);
  WriteIntegerIfNotDefault(ini, section, "TraceDisplay", i32(TraceDisplay), 0);
  WriteFloatIfNotDefault(ini, section, "TransformStart", TransformStart, d[3]);
  WriteFloatIfNotDefault(ini, section, "TransformStop", TransformStop, d[4]);
  WriteFloatIfNotDefault(ini, section, "TransformKiser", TransformKiser, d[5]);
  WriteIntegerIfNotDefault(ini, section, "TransformType", i32(TransformType), 0);
  WriteFloatIfNotDefault(ini, section, "GatingStart", GatingStart, d[6]);
  WriteFloatIfNotDefault(ini, section, "GatingStop", GatingStop, d[7]);
  WriteIntegerIfNotDefault(ini, section, "GatingType", i32(GatingType), 0);
  WriteIntegerIfNotDefault(ini, section, "GatingShape", i32(GatingShape), i32(TGatingShape::Norm));
  WriteBoolIfNotDefault(ini, section, "LimitTest", LimitTest, false);
  WriteBoolIfNotDefault(ini, section, "RippleLimitTest", RippleLimitTest, false);
  WriteFloatIfNotDefault(ini, section, "MarkerXPos", MarkerXPos, d[8]);
  WriteFloatIfNotDefault(ini, section, "MarkerYPos", MarkerYPos, d[9]);
  for (int i = 0; i < FormatCount; ++i) {
    const TFormat& f = GetFormat(static_cast<TFormatType>(i));
    // Each format has its own scale defaults, taken from its row of the table, and its number is
    // part of the key.
    const TFormatInfo& row = FormatTable[static_cast<std::size_t>(i)];
    WriteFloatIfNotDefault(ini, section, IndexedKey(ScaleKey, i), f.ScaleDiv, row.ScaleDiv);
    WriteFloatIfNotDefault(ini, section, IndexedKey(RefValueKey, i), f.ReferenceValue, row.ReferenceValue);
    WriteIntegerIfNotDefault(ini, section, IndexedKey(RefPositionKey, i), f.ReferencePosition, row.ReferencePosition);
  }
  if (HasMemoryKeys(saveType)) {
    // Zero points are left out, so this flag is what tells an all-zero memory from none.
    WriteBoolIfNotDefault(ini, section, "MemoryEnabled", HasMemory(), false);
    for (std::size_t i = 0; i < Memory.size(); ++i)
      WriteComplexIfNotZero(ini, section, IndexedKey("Mem", static_cast<int>(i)), Memory[i]);
  }
  Markers->SaveToIni(ini, section);
  LimitLine->SaveToIni(*ini, section);
  RippleLimit->SaveToIni(*ini, section);
}

// Memory comes first because data math and the memory display refuse to turn on without
// it. Enumerated settings outside their lists keep the current value: they would index
// tables of formats, transform variants and gate shapes. The time limits come back as
// saved, not rounded as an entry is, so that a recalled state (or the calibrator's
// snapshot of its channel) gives back the limits it held.
void TTrace::LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  // The settings first, with their recalculations held; then the data once, and the tests
  // that are on run over it, before the markers and tables load as they did after each
  // setting's own recalculation.
  RecalculationHeld = true;
  // Ends the hold first, so that the recalculation owed is not held back in turn, and clears the
  // debt. The result tells whether the data were recalculated.
  const auto release = [this] {
    RecalculationHeld = false;
    if (!std::exchange(RecalculationOwed, false)) return false;
    Recalculate();
    return true;
  };
  try {
    LoadSettingsFromIni(ini, section, saveType);
  } catch (...) {
    // The settings read before the fault stand, and so must the data they give.
    release();
    // After a fault the markers, the limit line and the ripple limit are not loaded; the caller
    // gets the exception.
    throw;
  }
  // The tests read the displayed points, so they wait for the recalculation. When none was owed
  // they are not run here.
  if (release()) {
    if (LimitTest) RunLimitTest();
    if (RippleLimitTest) RunRippleTest();
    NotifyChanged();
  }
  Markers->LoadFromIni(ini, section);
  LimitLine->LoadFromIni(*ini, section);
  RippleLimit->LoadFromIni(*ini, section);
}

void TTrace::LoadSettingsFromIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  if (HasMemoryKeys(saveType)) {
    if (ini->ReadBool(section, "MemoryEnabled", false)) {
      // The size comes from the range, not from the section, so the range has to be set up before
      // the trace loads.
      const std::size_t n = static_cast<std::size_t>(Range->Count());
      // Sized only: the read sets every point, zero where the section has none.
      Memory.resize(n);
      ReadIndexedComplexes(ini, section, "Mem", Memory);
    }
    Recalculate();
    NotifyChanged();
  }
  const TFormatKeyTexts keys(*ini, section);
  for (int i = 0; i < FormatCount; ++i) {
    // Depends on the formats being the first children, in the order of their numbers; the cast
    // does not check it.
    TFormat& f = *static_cast<TFormat*>(Children()[static_cast<std::size_t>(i)]);
    const TFormatInfo& row = FormatTable[static_cast<std::size_t>(i)];
    const auto& text = keys.Text[static_cast<std::size_t>(i)];
    const auto& found = keys.Found[static_cast<std::size_t>(i)];
    // A key missing from the section means the default, as SaveToIni leaves defaults out, and not
    // the value the trace has now.
    const double scale = found[0] ? IniFloatValue(text[0], row.ScaleDiv) : row.ScaleDiv;
    if (!SameValue(scale, f.ScaleDiv)) {
      f.ScaleDiv = scale;
      NotifyChanged();
    }
    const double value = found[1] ? IniFloatValue(text[1], row.ReferenceValue) : row.ReferenceValue;
    if (!SameValue(value, f.ReferenceValue)) {
      f.ReferenceValue = value;
      NotifyChanged();
    }
    const int position = found[2] ? IniIntegerValue(text[2], row.ReferencePosition) : row.ReferencePosition;
    if (position != f.ReferencePosition) {
      f.ReferencePosition = position;
      NotifyChanged();
    }
  }
  const auto& d = TraceDefaultTable;
  // Keeps the low eight bits, so the result is 0 to 255 and an upper bound is enough below: -1
  // becomes 255 and is refused, while 256 becomes 0 and is taken.
  auto byte = [&](const char* key, int def) { return ini->ReadInteger(section, key, def) & 0xFF; };
  auto real = [&](const char* key, double def) { return ini->ReadFloat(section, key, def); };
  auto flag = [&](const char* key) { return ini->ReadBool(section, key, false); };
  SetParameter(ini->ReadInteger(section, "Parameter", InitialParameter));
  SetSPort(ini->ReadInteger(section, "SPort", 0));
  if (const int v = byte("DataMath", 4); v <= 4) SetDataMath(static_cast<TDataMath>(v));
  SetPhaseOffset(real("PhaseOffset", d[0]));
  SetElectricalDelay(real("ElectricalDelay", d[1]));
  SetConversion(flag("Conversion"));
  if (const int v = byte("ConvFunction", 0); v <= 7) SetConvFunction(static_cast<TConvFunction>(v));
  if (const int v = byte("FormatType", 0); v < FormatCount) SetFormatType(static_cast<TFormatType>(v));
  SetTransform(flag("Transform"));
  SetGating(flag("Gating"));
  SetSmoothing(flag("Smoothing"));
  SetSmoAperture(real("SmoAperture", d[2]));
  if (const int v = byte("TraceDisplay", 0); v <= 3) SetTraceDisplay(static_cast<TTraceDisplay>(v));
  RestoreTransformLimits(real("TransformStart", d[3]), real("TransformStop", d[4]));
  SetTransformKiser(real("TransformKiser", d[5]));
  if (const int v = byte("TransformType", 0); v <= 2) SetTransformType(static_cast<TTransformType>(v));
  RestoreGatingLimits(real("GatingStart", d[6]), real("GatingStop", d[7]));
  if (const int v = byte("GatingType", 0); v <= 1) SetGatingType(static_cast<TGatingType>(v));
  // The default 1 is NORM in the keyword table, the shape that SaveToIni leaves out.
  if (const int v = byte("GatingShape", 1); v <= 3) SetGatingShape(static_cast<TGatingShape>(v));
  // If a recalculation is owed, LoadFromIni runs the tests that are on once more, over the new
  // data.
  SetLimitTest(flag("LimitTest"));
  SetRippleLimitTest(flag("RippleLimitTest"));
  SetMarkerXPos(real("MarkerXPos", d[8]));
  SetMarkerYPos(real("MarkerYPos", d[9]));
}
