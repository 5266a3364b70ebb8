/*
 * Keeps the markers of a trace and the settings they share, such as the search range, statistics
 * ranges and bandwidth search. A marker stores its place as a fraction of the X axis and reads its
 * values from the trace when asked, so it follows changes of axis and data. When a marker's
 * setting changes, it reports to its set, which first repairs the active index and the switches
 * that depend on enabled markers, then tells the trace. Moves go to the trace by a shorter path.
 * Loading restores the markers before the set's own settings, because those are checked against
 * the enabled states.
 */
#include "traces/Marker.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/AsciiText.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "traces/Trace.h"
#include "traces/View.h"
#include "traces/WarningBeeper.h"

namespace {

const char* PolarityText(TMarkerPolarity p) {
  switch (p) {
    case TMarkerPolarity::Pos: return "POS";
    case TMarkerPolarity::Neg: return "NEG";
    case TMarkerPolarity::Both: return "BOTH";
  }
  return "";
}

// Leaves p untouched when no keyword fits, so a caller may read it only after a true result.
bool ParsePolarity(const std::string& text, TMarkerPolarity& p) {
  if (StartsWithIgnoringCase(text, "POS")) p = TMarkerPolarity::Pos;
  else if (StartsWithIgnoringCase(text, "NEG")) p = TMarkerPolarity::Neg;
  else if (StartsWithIgnoringCase(text, "BOTH")) p = TMarkerPolarity::Both;
  else return false;
  return true;
}

int ResponsePrecision() {
  // The shared properties object may be absent; the built-in precision then applies.
  return MarkerProperties ? MarkerProperties->ResponsePrecision : TMarkerPropertiesBase::DefaultResponsePrecision;
}

std::string Readout(double x, bool prefixed) { return FormatEngPadded(ResponsePrecision(), true, prefixed, true, x); }

}  // namespace

// --- TMarker ---------------------------------------------------------------------------------

TMarker::TMarker(TMarkers* owner, int index) : TFObject(owner), Index(index) {}

// The cast is unchecked and relies on the constructor, which accepts nothing but a TMarkers as
// owner.
TMarkers* TMarker::Owners() const { return static_cast<TMarkers*>(Owner); }
TTrace* TMarker::Trace() const { return Owners()->Trace; }
bool TMarker::IsReference() const { return Index == TMarkers::ReferenceMarker; }

// Reports to the set only on a real change. Switching a marker off can move the active index and
// end a statistics range that used this marker, all inside MarkerChanged.
void TMarker::SetEnabled(bool on) {
  if (StoreChanged(Enabled, on)) Owners()->MarkerChanged(this);
}
void TMarker::SetTracking(bool on) {
  if (StoreChanged(Tracking, on)) Owners()->MarkerChanged(this);
}
void TMarker::SetTargetLine(bool on) {
  if (StoreChanged(TargetLine, on)) Owners()->MarkerChanged(this);
}
void TMarker::SetSearchType(TMarkerSearchType type) {
  if (StoreChanged(MarkerSearch, type)) Owners()->MarkerChanged(this);
}
void TMarker::SetPeakPolarity(TMarkerPolarity polarity) {
  if (StoreChanged(PeakPolarity, polarity)) Owners()->MarkerChanged(this);
}
void TMarker::SetTargetTrans(TMarkerPolarity transition) {
  if (StoreChanged(TargetTrans, transition)) Owners()->MarkerChanged(this);
}
void TMarker::SetPeakExcursion(double value) {
  // A NaN is refused and the old excursion stays; a value that counts as the same causes no
  // notification.
  if (std::isnan(value) || SameValue(value, PeakExcursion)) return;
  PeakExcursion = value;
  Owners()->MarkerChanged(this);
}
void TMarker::SetTargetValue(double value) {
  if (std::isnan(value) || SameValue(value, TargetValue)) return;
  TargetValue = value;
  Owners()->MarkerChanged(this);
}

void TMarker::SetPosition(double position) {
  if (std::isnan(position)) return;
  // A position beyond the axis stops at its edge: 1.3 becomes 1.0, and a marker already there does
  // not move or notify.
  position = std::clamp(position, 0.0, 1.0);
  if (position == Position) return;
  Position = position;
  // Found belongs to the place the last search gave, so a real move cancels it.
  Found = false;
  Owners()->MarkerMoved(this);
}

bool TMarker::ExecuteSearch() {
  const TMarkers& markers = *Owners();
  TTrace* trace = Trace();
  // Without a search range of its own, the set searches the whole axis as it stands now.
  const double lo = markers.SearchRange ? markers.SearchMin : trace->AxisStart;
  const double hi = markers.SearchRange ? markers.SearchMax : trace->AxisStop;
  // Assigned after the search returns, so that a SetPosition made during the search, which clears
  // Found, cannot wipe out the result.
  Found = trace->ExecuteMarkerSearch(this, lo, hi);
  return Found;
}

// The type is stored even when the search fails, so it remains the marker's search type after the
// warning beep.
void TMarker::Search(TMarkerSearchType type) {
  SetSearchType(type);
  if (!ExecuteSearch()) BeepWarning();
}

// Readies a marker for a search that is repeated. One-sided and highest-peak searches become
// nearest ones, so that the marker holds on to the peak or target it is at instead of heading for
// another on each repeat. Maximum and minimum stay as they are. The new type is stored for good
// and notified through SetSearchType. False means the marker does not track, and nothing is
// changed.
bool TMarker::PrepareTrackingSearch() {
  if (!Tracking) return false;
  switch (MarkerSearch) {
    case TMarkerSearchType::HighestPeak:
    case TMarkerSearchType::PeakLeft:
    case TMarkerSearchType::PeakRight: SetSearchType(TMarkerSearchType::NearestPeak); break;
    case TMarkerSearchType::TargetLeft:
    case TMarkerSearchType::TargetRight: SetSearchType(TMarkerSearchType::NearestTarget); break;
    default: break;
  }
  return true;
}

std::string TMarker::GetSearchLabel() const {
  // Works on the number because a loaded type may lie outside the enumeration; such a code gets an
  // empty label.
  const int t = static_cast<int>(MarkerSearch);
  if (t == 0) return "Max";
  if (t == 1) return "Min";
  if (t >= 2 && t <= 5) return "Pk";
  if (t >= 6 && t <= 8) return "Tar";
  return {};
}

std::string TMarker::GetSearchTypeText() const {
  // Indexed by the type's code, so the order must follow the enumeration. Codes 2 and 5 both read
  // "PEAK", so the text does not tell these two types apart.
  static constexpr const char* texts[] = {"MAX", "MIN", "PEAK", "LPE", "RPE", "PEAK", "TARG", "LTAR", "RTAR"};
  // A negative code turns into a huge unsigned number here and fails the bounds test like one that
  // is too large.
  const auto t = static_cast<std::size_t>(MarkerSearch);
  return t < std::size(texts) ? texts[t] : "";
}

void TMarker::SetSearchTypeText(const std::string& text) {
  static constexpr std::pair<const char*, TMarkerSearchType> keywords[] = {
      {"MAX", TMarkerSearchType::Maximum},       {"MIN", TMarkerSearchType::Minimum},
      {"PEAK", TMarkerSearchType::NearestPeak},  {"LPE", TMarkerSearchType::PeakLeft},
      {"RPE", TMarkerSearchType::PeakRight},     {"TARG", TMarkerSearchType::NearestTarget},
      {"LTAR", TMarkerSearchType::TargetLeft},   {"RTAR", TMarkerSearchType::TargetRight},
  };
  // No keyword begins with another one, so the order of the table does not decide the match. Text
  // that fits none leaves the type alone.
  for (const auto& [keyword, type] : keywords)
    if (StartsWithIgnoringCase(text, keyword)) return SetSearchType(type);
}

std::string TMarker::GetTargetTransText() const { return PolarityText(TargetTrans); }
std::string TMarker::GetPeakPolarityText() const { return PolarityText(PeakPolarity); }

void TMarker::SetTargetTransText(const std::string& text) {
  // The parsed value is used only on success, so an unknown word keeps the current transition and
  // notifies nothing.
  if (TMarkerPolarity p; ParsePolarity(text, p)) SetTargetTrans(p);
}
void TMarker::SetPeakPolarityText(const std::string& text) {
  if (TMarkerPolarity p; ParsePolarity(text, p)) SetPeakPolarity(p);
}

// Carries out the command named by the text; an unknown word does nothing.
void TMarker::SetToText(const std::string& text) {
  if (StartsWithIgnoringCase(text, "STAR")) SetStartToMarker();
  else if (StartsWithIgnoringCase(text, "STOP")) SetStopToMarker();
  else if (StartsWithIgnoringCase(text, "CENT")) SetCenterToMarker();
  else if (StartsWithIgnoringCase(text, "RLEV")) SetRefLevelToMarker();
  else if (StartsWithIgnoringCase(text, "DEL")) SetDelayToMarker();
}

// The fraction is what is stored, so the X value changes with the axis: on a linear axis from 100
// to 300, position 0.25 reads 150, and after a change to 0 to 400 it reads 100.
double TMarker::GetStimulus() const { return Trace()->AxisFractionToValue(Position); }

namespace {
// The reference marker when it is enabled and differs from the marker.
const TMarker* RelativeTo(const TMarker& marker) {
  // The reference marker is excluded from itself; otherwise its own readout would be zero whenever
  // it is enabled.
  const TMarker* reference = marker.Owners()->Marker(TMarkers::ReferenceMarker);
  return reference != &marker && reference->Enabled ? reference : nullptr;
}
}  // namespace

// With the marker at 150 and an enabled reference at 100 the result is 50; with the reference off
// it is 150.
double TMarker::GetX() const {
  const TMarker* reference = RelativeTo(*this);
  return reference ? GetStimulus() - reference->GetStimulus() : GetStimulus();
}

TComplex TMarker::GetY() const {
  const TTrace* trace = Trace();
  TComplex y = trace->GetDataReadoutAt(GetStimulus());
  // Both parts of the readout pair are subtracted, each marker being read at its own X value.
  if (const TMarker* reference = RelativeTo(*this)) y = y - trace->GetDataReadoutAt(reference->GetStimulus());
  return y;
}

// Works as GetY does, but takes both readings from the memory trace, so the two differences can be
// compared.
TComplex TMarker::GetMemoryY() const {
  const TTrace* trace = Trace();
  TComplex y = trace->GetMemoryReadoutAt(GetStimulus());
  if (const TMarker* reference = RelativeTo(*this)) y = y - trace->GetMemoryReadoutAt(reference->GetStimulus());
  return y;
}

void TMarker::SetX(double x) {
  // The comparison comes before the reference is added, because x and GetX are both relative to it
  // at this point.
  if (std::isnan(x) || SameValue(x, GetX())) return;
  // Turns a relative value back into an absolute one: 50 with the reference at 100 asks for 150.
  // SetPosition then holds the result within the axis.
  if (const TMarker* reference = RelativeTo(*this)) x += reference->GetStimulus();
  SetPosition(Trace()->AxisValueToFraction(x));
}

std::string TMarker::GetYText() const {
  const TComplex y = GetY();
  return FormatReadout(y.Re, y.Im);
}

std::string TMarker::GetMemoryYText() const {
  const TComplex y = GetMemoryY();
  return FormatReadout(y.Re, y.Im);
}

// Builds the text from one value on a rectangular chart and from two on the others. The two Smith
// formats named below add a third, the inductance or capacitance that the second value amounts to.
std::string TMarker::FormatReadout(double first, double second) const {
  const TTrace* trace = Trace();
  std::string text = Readout(first, trace->IsValuePrefixed()) + trace->GetValueUnitText();
  if (trace->GetChartKind() == TChartKind::Rectangular) return text;
  text += ' ' + Readout(second, trace->IsValue2Prefixed()) + trace->GetValue2UnitText();
  // The conversion needs the X value as well, since the same reactance means a different
  // inductance or capacitance at another frequency.
  if (trace->FormatType == TFormatType::SmithRX || trace->FormatType == TFormatType::SmithGB) {
    double value = 0;
    std::string unit;
    if (trace->FormatType == TFormatType::SmithRX)
      trace->ReactanceToLC(second, GetStimulus(), value, unit);
    else
      trace->SusceptanceToLC(second, GetStimulus(), value, unit);
    text += ' ' + Readout(value, true) + unit;
  }
  return text;
}

// Takes GetStimulus rather than GetX, as do the stop and centre commands, so an enabled reference
// marker does not turn the new axis value into a difference.
void TMarker::SetStartToMarker() { Trace()->SetAxisStart(GetStimulus()); }
void TMarker::SetStopToMarker() { Trace()->SetAxisStop(GetStimulus()); }
void TMarker::SetCenterToMarker() { Trace()->SetAxisCenter(GetStimulus()); }
void TMarker::SetRefLevelToMarker() { Trace()->SetRefValue(GetY().Re); }

// Measures the delay at the marker by way of the trace itself, which is why the format is switched
// and put back. The order of the calls matters.
void TMarker::SetDelayToMarker() {
  TTrace* trace = Trace();
  const TFormatType format = trace->FormatType;
  // GetY reads in the trace's current format, so its first value is a delay only after this
  // switch.
  trace->SetFormatType(TFormatType::Delay);
  // The old correction must be gone before the reading; with it still applied, the marker would
  // show just what remains after it.
  trace->SetElectricalDelay(0);
  trace->SetElectricalDelay(GetY().Re);
  trace->SetFormatType(format);
}

// Takes over only the on/off state and the position, and notifies nothing. The search, tracking
// and target settings remain the marker's own.
void TMarker::CopyStateFrom(const TMarker& source) {
  // An equal state returns early so that Found survives; a marker that really changes loses it.
  if (Enabled == source.Enabled && Position == source.Position) return;
  Enabled = source.Enabled;
  Position = source.Position;
  Found = false;
}

// The defaults here must match those in LoadFromIni, because a key left out for holding its
// default is read back as the default given there.
void TMarker::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, "Enabled", Enabled, false);
  WriteFloatIfNotDefault(ini, section, "Position", Position, 0.5);
  WriteBoolIfNotDefault(ini, section, "Tracking", Tracking, false);
  WriteBoolIfNotDefault(ini, section, "TargetLine", TargetLine, false);
  WriteIntegerIfNotDefault(ini, section, "MarkerSearch", static_cast<int>(MarkerSearch), 0);
  WriteFloatIfNotDefault(ini, section, "TargetValue", TargetValue, 0);
  WriteIntegerIfNotDefault(ini, section, "TargetTrans", static_cast<int>(TargetTrans), 2);
  WriteIntegerIfNotDefault(ini, section, "PeakPolarity", static_cast<int>(PeakPolarity), 0);
  WriteFloatIfNotDefault(ini, section, "PeakExcursion", PeakExcursion, 1);
}

// Goes through the setters where it can, so values are checked and changes notified as for an
// edit. A missing key resets its setting to the default instead of keeping the current value.
void TMarker::LoadFromIni(TCustomIniFile* ini, const std::string& section) {
  SetEnabled(ini->ReadBool(section, "Enabled", false));
  SetPosition(ini->ReadFloat(section, "Position", 0.5));
  // Stored as it stands, without notification: the searches treat an unknown type as none.
  MarkerSearch = static_cast<TMarkerSearchType>(ini->ReadInteger(section, "MarkerSearch", 0));
  SetTracking(ini->ReadBool(section, "Tracking", false));
  SetTargetLine(ini->ReadBool(section, "TargetLine", false));
  SetTargetValue(ini->ReadFloat(section, "TargetValue", 0));
  // Codes outside the enumeration keep the current value.
  if (const int trans = ini->ReadInteger(section, "TargetTrans", 2); trans >= 0 && trans <= 2)
    SetTargetTrans(static_cast<TMarkerPolarity>(trans));
  if (const int polarity = ini->ReadInteger(section, "PeakPolarity", 0); polarity >= 0 && polarity <= 2)
    SetPeakPolarity(static_cast<TMarkerPolarity>(polarity));
  SetPeakExcursion(ini->ReadFloat(section, "PeakExcursion", 1));
}

// --- TMarkers --------------------------------------------------------------------------------

TMarkers::TMarkers(TTrace* trace)
    : TFContainer(nullptr),
      SearchMin(Device ? Device->MinFrequency : 0),
      SearchMax(Device ? Device->GetMaxFrequency() : 0),
      Trace(trace) {
  // Markers are switched by their Enabled flag, so the whole set, the reference marker included,
  // is made here at once.
  for (int i = 0; i < MarkerCount; ++i) CreateFObject<TMarker>(this, i);
}

void TMarkers::SetActiveMarker(int index) {
  if (!IsValidIndex(index) || index == ActiveMarkerIndex) return;
  if (Marker(index)->Enabled) {
    ActiveMarkerIndex = index;
    Trace->NotifyChannel(this);
  } else {
    // A request for a disabled marker selects index 0 instead of keeping the previous choice.
    ActiveMarkerIndex = 0;
  }
}

void TMarkers::ActivateNextMarker() {
  // Goes round the set once. With marker 1 active and only 1 and 3 enabled, step 2 finds 3. The
  // last step comes back to the active marker itself, which SetActiveMarker ignores; with no
  // marker enabled nothing happens.
  for (int step = 1; step <= MarkerCount; ++step) {
    const int i = (ActiveMarkerIndex + step) % MarkerCount;
    if (Marker(i)->Enabled) return SetActiveMarker(i);
  }
}

// A move alters no enabled state, so the checks in MarkerChanged are not needed here.
void TMarkers::MarkerMoved(TMarker* marker) { Trace->NotifyMarkerMoved(marker); }

// Restores the set's rules after a change in a marker: the active marker is an enabled one where
// there is one, and a range switch is on only while both its markers are enabled.
void TMarkers::MarkerChanged(TMarker* marker) {
  if (!Marker(ActiveMarkerIndex)->Enabled) {
    const int last = GetLastEnabledMarker();
    // Prefers the ordinary enabled marker with the highest index and takes the reference only when
    // no other is left. With none enabled, next is -1 and the index stays.
    const int next = last >= 0 ? last : (Marker(ReferenceMarker)->Enabled ? ReferenceMarker : -1);
    if (next >= 0 && next != ActiveMarkerIndex) {
      ActiveMarkerIndex = next;
      Trace->NotifyChannel(this);
    }
  }
  // These lines can only switch off. Enabling the missing marker again does not bring the range
  // back; it must be switched on anew.
  StatRange = StatRange && IsStatRangeValid();
  Flatness = Flatness && IsFlatnessRangeValid();
  RFFilterStats = RFFilterStats && IsPassbandValid();
  // A bandwidth measured from the active marker needs that marker enabled, so the reference falls
  // back to the maximum.
  if (!Marker(ActiveMarkerIndex)->Enabled) BandwidthRef = TBandwidthRef::Max;
  Trace->NotifyChannel(marker);
}

// Counts the unbroken run of enabled markers from 0 and then the reference: with 0, 1, 3 and the
// reference enabled the result is 3.
int TMarkers::GetEnabledCount() const {
  int n = 0;
  while (n < ReferenceMarker && Marker(n)->Enabled) ++n;
  return n + (Marker(ReferenceMarker)->Enabled ? 1 : 0);
}

// Gives the lowest disabled index, or -1 when all are in use. The reference marker is left out, so
// it is not handed out as a free one.
int TMarkers::FindFreeMarker() const {
  for (int i = 0; i < ReferenceMarker; ++i)
    if (!Marker(i)->Enabled) return i;
  return -1;
}

// Last means the highest index, not the marker enabled most recently. The reference does not
// count; -1 when no ordinary marker is enabled.
int TMarkers::GetLastEnabledMarker() const {
  for (int i = ReferenceMarker - 1; i >= 0; --i)
    if (Marker(i)->Enabled) return i;
  return -1;
}

// Copies the index without the enabled check and without notification, so the marker states should
// be copied along with it.
void TMarkers::CopyActiveMarker(const TMarkers& source) { ActiveMarkerIndex = source.ActiveMarkerIndex; }

// Writes the fields directly, because SetSearchMin and SetSearchMax each notify and may drag the
// other limit along. The pair arrives as the source holds it.
void TMarkers::CopySearchRange(const TMarkers& source) {
  SearchRange = source.SearchRange;
  SearchMin = source.SearchMin;
  SearchMax = source.SearchMax;
}

// Makes a setter for a setting that depends on no other: store and notify on change, nothing else.
// A switch that needs enabled markers must not use it.
#define KVEZO_MARKERS_SWITCH(Setter, Field, Type)  \
  void TMarkers::Setter(Type value) {              \
    if (Field == value) return;                   \
    Field = value;                                 \
    Trace->NotifyChannel(this);                    \
  }

KVEZO_MARKERS_SWITCH(SetSearchRange, SearchRange, bool)
KVEZO_MARKERS_SWITCH(SetSearchRangeLines, SearchRangeLines, bool)
KVEZO_MARKERS_SWITCH(SetStatistics, Statistics, bool)
KVEZO_MARKERS_SWITCH(SetMemoryValue, MemoryValue, bool)
KVEZO_MARKERS_SWITCH(SetBandwidthSearch, BandwidthSearch, bool)
#undef KVEZO_MARKERS_SWITCH

void TMarkers::SetBandwidthValue(double value) {
  if (std::isnan(value) || SameValue(value, BandwidthValue)) return;
  BandwidthValue = value;
  Trace->NotifyChannel(this);
}

// Has no switch to turn off when the pair becomes invalid; IsStopbandValid judges the pair each
// time it is asked.
void TMarkers::SetStopbandStart(int index) {
  if (!IsValidIndex(index) || index == StopbandStart) return;
  StopbandStart = index;
  Trace->NotifyChannel(this);
}

void TMarkers::SetStopbandStop(int index) {
  if (!IsValidIndex(index) || index == StopbandStop) return;
  StopbandStop = index;
  Trace->NotifyChannel(this);
}

namespace {
bool PairValid(const TMarkers& m, int a, int b) {
  // The index checks stand before the lookups so that Marker is not called with an index out of
  // range. The order of the ends is free: 3 and 1 are as valid as 1 and 3.
  return a != b && TMarkers::IsValidIndex(a) && TMarkers::IsValidIndex(b) && m.Marker(a)->Enabled && m.Marker(b)->Enabled;
}
}  // namespace

bool TMarkers::IsStatRangeValid() const { return PairValid(*this, StatStart, StatStop); }
bool TMarkers::IsFlatnessRangeValid() const { return PairValid(*this, FlatnessStart, FlatnessStop); }
bool TMarkers::IsPassbandValid() const { return PairValid(*this, PassbandStart, PassbandStop); }
// The stopband has no switch of its own; it counts only while the filter statistics are on, which
// in turn need a valid passband.
bool TMarkers::IsStopbandValid() const { return RFFilterStats && PairValid(*this, StopbandStart, StopbandStop); }

void TMarkers::SetStatRange(bool on) {
  // A request to switch on without two different enabled markers becomes a request to switch off,
  // so it notifies only if the range was on.
  on = on && IsStatRangeValid();
  if (on == StatRange) return;
  StatRange = on;
  Trace->NotifyChannel(this);
}

void TMarkers::SetFlatness(bool on) {
  on = on && IsFlatnessRangeValid();
  if (on == Flatness) return;
  Flatness = on;
  Trace->NotifyChannel(this);
}

void TMarkers::SetRFFilterStats(bool on) {
  // Tests the passband alone; an invalid stopband does not keep the filter statistics from being
  // switched on.
  on = on && IsPassbandValid();
  if (on == RFFilterStats) return;
  RFFilterStats = on;
  Trace->NotifyChannel(this);
}

// Makes a setter for one end of a marker range. The new index is stored first and the pair judged
// after: with ends 0 and 1, setting the start to 1 leaves no range, so its switch goes off. A
// later valid pair does not switch it on again.
#define KVEZO_MARKERS_END(Setter, Field, Switch, Valid) \
  void TMarkers::Setter(int index) {                    \
    if (!IsValidIndex(index) || index == Field) return; \
    Field = index;                                      \
    if (!Valid()) Switch = false;                       \
    Trace->NotifyChannel(this);                         \
  }

KVEZO_MARKERS_END(SetStatStart, StatStart, StatRange, IsStatRangeValid)
KVEZO_MARKERS_END(SetStatStop, StatStop, StatRange, IsStatRangeValid)
KVEZO_MARKERS_END(SetFlatnessStart, FlatnessStart, Flatness, IsFlatnessRangeValid)
KVEZO_MARKERS_END(SetFlatnessStop, FlatnessStop, Flatness, IsFlatnessRangeValid)
KVEZO_MARKERS_END(SetPassbandStart, PassbandStart, RFFilterStats, IsPassbandValid)
KVEZO_MARKERS_END(SetPassbandStop, PassbandStop, RFFilterStats, IsPassbandValid)
#undef KVEZO_MARKERS_END

void TMarkers::SetSearchMin(double x) {
  if (std::isnan(x) || SameValue(x, SearchMin)) return;
  SearchMin = x;
  // Keeps the limits in order by moving the other one: 10 to 20 with a new minimum of 25 becomes
  // 25 to 25.
  if (!(SearchMin < SearchMax)) SearchMax = SearchMin;
  Trace->NotifyChannel(this);
}

void TMarkers::SetSearchMax(double x) {
  if (std::isnan(x) || SameValue(x, SearchMax)) return;
  SearchMax = x;
  // The mirror case: 10 to 20 with a new maximum of 5 becomes 5 to 5.
  if (SearchMax < SearchMin) SearchMin = SearchMax;
  Trace->NotifyChannel(this);
}

void TMarkers::SetBandwidthType(TBandwidthType type) {
  // Codes above 1 are taken as a band pass before the comparison, so an unknown code is never
  // stored.
  if (static_cast<int>(type) > 1) type = TBandwidthType::BandPass;
  if (type == BandwidthType) return;
  BandwidthType = type;
  Trace->NotifyChannel(this);
}

std::string TMarkers::GetBandwidthTypeText() const { return BandwidthType != TBandwidthType::BandPass ? "NOTC" : "BPAS"; }

void TMarkers::SetBandwidthTypeText(const std::string& text) {
  // Any text other than "BPAS" selects the notch, unlike the marker keywords, where an unknown
  // word changes nothing.
  SetBandwidthType(StartsWithIgnoringCase(text, "BPAS") ? TBandwidthType::BandPass : TBandwidthType::Notch);
}

void TMarkers::SetBandwidthRef(TBandwidthRef ref) {
  const int code = static_cast<int>(ref);
  // An unknown code, or a disabled active marker, gives the maximum as reference.
  if (!(code >= 0 && code < 2 && Marker(ActiveMarkerIndex)->Enabled)) ref = TBandwidthRef::Max;
  if (ref == BandwidthRef) return;
  BandwidthRef = ref;
  Trace->NotifyChannel(this);
}

std::string TMarkers::GetBandwidthRefText() const { return BandwidthRef != TBandwidthRef::Max ? "MARK" : "MAX"; }

void TMarkers::SetBandwidthRefText(const std::string& text) {
  // Text other than "MAX" asks for the marker, but SetBandwidthRef still refuses it while the
  // active marker is disabled.
  SetBandwidthRef(StartsWithIgnoringCase(text, "MAX") ? TBandwidthRef::Max : TBandwidthRef::Mark);
}

void TMarkers::StepX(double& x, int steps) const {
  // One step is a thousandth of the axis, taken as a fraction so that it suits the axis scale.
  // From fraction 0.9995 one step up ends at 1.0; negative steps go down and stop at 0.
  x = Trace->AxisFractionToValue(std::clamp(Trace->AxisValueToFraction(x) + steps * 0.001, 0.0, 1.0));
}

namespace {
// Section "A" and marker 2 give "A\Marker2". Saving and loading both build the name here, so they
// cannot drift apart.
std::string MarkerSection(const std::string& section, int i) { return section + "\\Marker" + std::to_string(i); }
}  // namespace

void TMarkers::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, "BandwidthSearch", BandwidthSearch, false);
  WriteFloatIfNotDefault(ini, section, "BandwidthValue", BandwidthValue, -3);
  WriteIntegerIfNotDefault(ini, section, "BandwidthType", static_cast<int>(BandwidthType), 0);
  WriteIntegerIfNotDefault(ini, section, "BandwidthRef", static_cast<int>(BandwidthRef), 0);
  WriteBoolIfNotDefault(ini, section, "SearchRange", SearchRange, false);
  WriteBoolIfNotDefault(ini, section, "SearchRangeLines", SearchRangeLines, false);
  WriteBoolIfNotDefault(ini, section, "Statistics", Statistics, false);
  WriteBoolIfNotDefault(ini, section, "StatRange", StatRange, false);
  WriteIntegerIfNotDefault(ini, section, "StatStart", StatStart, 0);
  WriteIntegerIfNotDefault(ini, section, "StatStop", StatStop, 1);
  WriteBoolIfNotDefault(ini, section, "Flatness", Flatness, false);
  WriteIntegerIfNotDefault(ini, section, "FlatnessStart", FlatnessStart, 0);
  WriteIntegerIfNotDefault(ini, section, "FlatnessStop", FlatnessStop, 1);
  WriteBoolIfNotDefault(ini, section, "RFFilterStats", RFFilterStats, false);
  WriteIntegerIfNotDefault(ini, section, "PassbandStart", PassbandStart, 0);
  WriteIntegerIfNotDefault(ini, section, "PassbandStop", PassbandStop, 1);
  WriteIntegerIfNotDefault(ini, section, "StopbandStart", StopbandStart, 2);
  WriteIntegerIfNotDefault(ini, section, "StopbandStop", StopbandStop, 3);
  // The default is the device's own limit, or 0 without a device. A limit left at it is taken from
  // whichever device is present at loading.
  WriteFloatIfNotDefault(ini, section, "SearchMin", SearchMin, Device ? Device->MinFrequency : 0);
  WriteFloatIfNotDefault(ini, section, "SearchMax", SearchMax, Device ? Device->GetMaxFrequency() : 0);
  WriteIntegerIfNotDefault(ini, section, "ActiveMarkerIndex", ActiveMarkerIndex, 0);
  WriteBoolIfNotDefault(ini, section, "MemoryValue", MemoryValue, false);
  for (int i = 0; i < MarkerCount; ++i) Marker(i)->SaveToIni(ini, MarkerSection(section, i));
}

void TMarkers::LoadFromIni(TCustomIniFile* ini, const std::string& section) {
  // Enabled states first: the range switches below are tested against them.
  for (int i = 0; i < MarkerCount; ++i) Marker(i)->LoadFromIni(ini, MarkerSection(section, i));
  SetBandwidthSearch(ini->ReadBool(section, "BandwidthSearch", false));
  const int type = ini->ReadInteger(section, "BandwidthType", 0);
  SetBandwidthType(type == 1 ? TBandwidthType::Notch : TBandwidthType::BandPass);
  const int ref = ini->ReadInteger(section, "BandwidthRef", 0);
  SetBandwidthRef(ref == 1 ? TBandwidthRef::Mark : TBandwidthRef::Max);
  SetBandwidthValue(ini->ReadFloat(section, "BandwidthValue", -3));
  SetSearchRange(ini->ReadBool(section, "SearchRange", false));
  SetSearchRangeLines(ini->ReadBool(section, "SearchRangeLines", false));
  SetStatistics(ini->ReadBool(section, "Statistics", false));
  SetStatStart(ini->ReadInteger(section, "StatStart", 0));
  SetStatStop(ini->ReadInteger(section, "StatStop", 1));
  // Follows its two ends, since SetStatRange checks the pair and the end setters can switch the
  // range off. Flatness and the filter statistics keep the same order.
  SetStatRange(ini->ReadBool(section, "StatRange", false));
  SetFlatnessStart(ini->ReadInteger(section, "FlatnessStart", 0));
  SetFlatnessStop(ini->ReadInteger(section, "FlatnessStop", 1));
  SetFlatness(ini->ReadBool(section, "Flatness", false));
  SetPassbandStart(ini->ReadInteger(section, "PassbandStart", 0));
  SetPassbandStop(ini->ReadInteger(section, "PassbandStop", 1));
  SetStopbandStart(ini->ReadInteger(section, "StopbandStart", 2));
  SetStopbandStop(ini->ReadInteger(section, "StopbandStop", 3));
  SetRFFilterStats(ini->ReadBool(section, "RFFilterStats", false));
  // The minimum may push the old maximum up, and the maximum read next then sets it right: 10 to
  // 20 loading 30 to 40 passes through 30 to 30.
  SetSearchMin(ini->ReadFloat(section, "SearchMin", Device ? Device->MinFrequency : 0));
  SetSearchMax(ini->ReadFloat(section, "SearchMax", Device ? Device->GetMaxFrequency() : 0));
  // Relies on the markers loaded above: an index whose marker is disabled becomes 0, and one out
  // of range is ignored.
  SetActiveMarker(ini->ReadInteger(section, "ActiveMarkerIndex", 0));
  SetMemoryValue(ini->ReadBool(section, "MemoryValue", false));
}
