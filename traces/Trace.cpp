/*
 * Turns a trace's measured values into the numbers that are drawn, searched and tested. A point
 * goes through data math, phase offset, electrical delay and conversion into WorkData, then
 * through optional gating and transform, a display format and optional smoothing into DisplayData.
 * New sweep points enter through UpdateNewPoints and FinishSweep, while a changed setting or
 * stimulus recomputes the whole vector through Recalculate. The data pass and the memory pass
 * share the same work buffers, so the order of the passes matters. Setters refuse or clamp their
 * input, store it, recalculate where the display depends on it and then notify the channel.
 */
#include "traces/Trace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Errors.h"
#include "core/Lang.h"
#include "core/Types.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ScanRange.h"
#include "traces/TracePoints.h"

namespace {

constexpr int InvalidParameterCode = 208;
constexpr const char* InvalidParameterText = "Invalid measurement parameter specifier";

// Two runs of codes and one single code are accepted, so the test relies on S11 to S22 and R1 to B
// each being numbered without foreign codes between them.
bool IsValidParameter(TMeasParam code) {
  return (code >= MeasParam::S11 && code <= MeasParam::S22) || (code >= MeasParam::R1 && code <= MeasParam::B) ||
         code == MeasParam::PowerSensor;
}

// 1/v, with a zero value staying 0.
TComplex InvertOrZero(const TComplex& v) { return v.IsZero() ? TComplex() : Reciprocal(v); }

}  // namespace

// Members are initialised in the order the class declares them; Range stands before the axis
// fields there, which read it. The other defaults are picked from TraceDefaultTable by position,
// so reordering that table changes what each field starts with.
TTrace::TTrace(TTraceOwner* owner, TMeasParam initialParameter)
    : TFContainer(owner),
      Parameter(initialParameter),
      InitialParameter(initialParameter),
      Range(owner->GetRange()),
      PhaseOffset(TraceDefaultTable[0]),
      ElectricalDelay(TraceDefaultTable[1]),
      SmoAperture(TraceDefaultTable[2]),
      TransformStart(TraceDefaultTable[3]),
      TransformStop(TraceDefaultTable[4]),
      TransformKiser(TraceDefaultTable[5]),
      GatingStart(TraceDefaultTable[6]),
      GatingStop(TraceDefaultTable[7]),
      AxisStart(Range->GetAxisStart()),
      AxisStop(Range->GetAxisStop()),
      AxisKind(static_cast<std::uint8_t>(Range->SweepType)),
      MarkerXPos(TraceDefaultTable[8]),
      MarkerYPos(TraceDefaultTable[9]) {
  const std::size_t n = static_cast<std::size_t>(Range->Count());
  // TimeData is made when gating or transform first needs it, FormattedData when smoothing
  // does.
  WorkData.assign(n, TComplex());
  DisplayData.assign(n, TComplex());
  Markers = MakeOwned<TMarkers>(this);
  LimitLine = std::make_unique<TLimitLine>(this);
  RippleLimit = std::make_unique<TRippleLimit>(this);
  LimitLine->OnChange = [this](TObject* sender) { LimitLineChanged(sender); };
  RippleLimit->OnChange = [this](TObject* sender) { RippleLimitChanged(sender); };
  const bool english = UsesEnglish();
  // CurrentFormat uses FormatType as an index into the children, so the formats must be created in
  // the order of the format codes.
  for (const TFormatInfo& row : FormatTable) CreateFObject<TFormat>(this, row, english);
}

TTrace::~TTrace() = default;

// --- Notification ----------------------------------------------------------------------

void TTrace::NotifyChanged() {
  // The channel hears of the change before the markers move, and a trace without a channel still
  // updates its markers.
  if (TTraceOwner* channel = Channel()) channel->ChildChanged(this);
  UpdateMarkers();
}

void TTrace::NotifyChannel(TObject* sender) {
  if (TTraceOwner* channel = Channel()) channel->ChildChanged(sender);
}

void TTrace::NotifyMarkerMoved(TObject* sender) {
  if (TTraceOwner* channel = Channel()) channel->MarkerMoved(sender);
}

void TTrace::LimitLineChanged(TObject* sender) {
  // The verdict is renewed before the channel is told, so whoever reacts to the notification finds
  // results for the changed table.
  if (LimitTest) RunLimitTest();
  NotifyChannel(sender);
}

void TTrace::RippleLimitChanged(TObject* sender) {
  if (RippleLimitTest) RunRippleTest();
  NotifyChannel(sender);
}

// --- The pipeline ----------------------------------------------------------------------

TComplex TTrace::MeasuredValue(int i) const {
  // S-parameters are complex and need no source port, since their code implies it. An absolute
  // reading depends on SPort as well and becomes a real number with a zero imaginary part.
  if (!IsAbsoluteParam(Parameter)) return *Range->GetSParameter(Parameter, i);
  return {Range->GetAbsoluteValue(Parameter, SPort, i), 0.0};
}

// Data math belongs to the data pass alone; offset, delay and conversion apply to memory too, so
// both curves stay comparable. The result overwrites WorkData[i], and the caller must keep i
// within that vector.
void TTrace::ProcessPoint(int i, bool data) {
  const std::size_t k = static_cast<std::size_t>(i);
  TComplex v;
  if (!data) {
    v = k < Memory.size() ? Memory[k] : TComplex();
  } else {
    v = MeasuredValue(i);
    // With no memory value at this index the math is skipped and the measured value passes
    // unchanged.
    if (DataMath != TDataMath::Norm && k < Memory.size()) {
      const TComplex& m = Memory[k];
      switch (DataMath) {
        // Dividing by a zero memory point gives zero instead of an infinity; zero is also what the
        // smoothing treats as unmeasured.
        case TDataMath::Div: v = m.IsZero() ? TComplex() : v / m; break;
        case TDataMath::Mult: v *= m; break;
        case TDataMath::Subt: v -= m; break;
        case TDataMath::Add: v += m; break;
        default: break;
      }
    }
  }
  // A pure rotation that leaves the magnitude alone: an offset of 90 degrees turns 1 into j.
  if (!IsZeroValue(PhaseOffset)) v *= TComplex::Polar(1.0, PhaseOffset * std::numbers::pi / 180);
  if (!IsZeroValue(ElectricalDelay)) {
    const TScanPoint* point = Range->ScanPoint(i);
    const double f = point ? point->Frequency : 0.0;
    // The turn grows with frequency: 1 ns at 250 MHz is 2 pi * 0.25, a quarter turn forward.
    // Without a scan point f is 0, the factor is 1 and the value stays as it was.
    v *= TComplex::Polar(1.0, 2 * std::numbers::pi * f * ElectricalDelay);
  }
  if (Conversion) {
    double z1, z2;
    if (Range->ZConvEnabled) {
      z1 = Range->ZConvValue[0];
      z2 = Range->ZConvValue[1];
    } else {
      z1 = z2 = GetSystemZ0();
    }
    // Reflection is referred to the impedance of the receiving port, so S11 uses z1 and S22 uses
    // z2. The transmission cases below use both.
    const double zr = GetReceiverPort() == 0 ? z1 : z2;
    switch (ConvFunction) {
      case TConvFunction::ZRef:
      case TConvFunction::YRef: {
        const TComplex d = TComplex(1.0) - v;
        // For v = 0.5 and zr = 50 this gives 50 * 1.5 / 0.5 = 150 ohms. At v = 1, an ideal open,
        // the denominator vanishes and the result is set to zero.
        v = d.IsZero() ? TComplex() : zr * (TComplex(1.0) + v) / d;
        break;
      }
      case TConvFunction::ZTr:
      case TConvFunction::YTr:
        // Series impedance from transmission: with both ports at 50 ohms and v = 0.5 it is 2 * 50
        // / 0.5 - 100 = 100 ohms.
        v = v.IsZero() ? TComplex() : 2 * std::sqrt(z1 * z2) / v - TComplex(z1 + z2);
        break;
      case TConvFunction::ZTSh:
      case TConvFunction::YTSh: {
        // The shunt case is the same formula in admittances: at 50 ohms and v = 0.5 it is 2 * 0.02
        // / 0.5 - 0.04 = 0.04 S, which ZTSh inverts below to 25 ohms.
        const double y1 = 1 / z1, y2 = 1 / z2;
        v = v.IsZero() ? TComplex() : 2 * std::sqrt(y1 * y2) / v - TComplex(y1 + y2);
        break;
      }
      case TConvFunction::Conj: v = v.Conj(); break;
      default: break;
    }
    // The first switch yields impedances for the reflection and series cases and an admittance for
    // the shunt case; here the functions that want the other quantity take the reciprocal. Inv
    // passes the first switch untouched, so it inverts the value itself.
    switch (ConvFunction) {
      case TConvFunction::YRef:
      case TConvFunction::YTr:
      case TConvFunction::Inv:
      case TConvFunction::ZTSh: v = InvertOrZero(v); break;
      default: break;
    }
  }
  WorkData[k] = v;
}

// These conditions mirror the steps of ProcessPoint. A step added there needs its own condition
// here, or UpdateNewPoints would copy raw values past it.
bool TTrace::ProcessesAsCopy() const {
  return Parameter >= MeasParam::S11 && Parameter <= MeasParam::S22 &&
         (DataMath == TDataMath::Norm || Memory.empty()) && IsZeroValue(PhaseOffset) &&
         IsZeroValue(ElectricalDelay) && !Conversion;
}

void TTrace::AfterNewData() {
  UpdateMarkers();
  if (LimitTest) RunLimitTest();
  if (RippleLimitTest) RunRippleTest();
}

// Takes the list of points the range reports and follows one of three routes: WorkData only when a
// time-domain pass is pending, a block pass, or point by point. An empty list changes nothing, not
// even NewPointsShown.
bool TTrace::UpdateNewPoints() {
  const std::vector<int>& updated = Range->GetUpdatedPoints(Parameter, SPort);
  if (updated.empty()) return false;
  const int n = static_cast<int>(WorkData.size());
  NewPointsShown = Transform || Gating ? 0 : 1;
  if (Transform || Gating) {
    for (int i : updated) {
      if (i < 0 || i >= n) continue;
      LastPoint = i;
      ProcessPoint(i, true);
    }
    // Gating and transform need the whole vector, so DisplayData is untouched here and FinishSweep
    // does the rest.
    return false;
  }
  bool changed = false;
  // The formats whose value at a point depends on the point's own data (and, in order,
  // the point before) are taken for the whole block in one pass; each point is still
  // stored and smoothed in the order of the list, as one by one.
  bool inRange = true;
  // A single index outside the vector rules out both the block and the bulk copy; the loop at the
  // end then skips just that index.
  for (int i : updated) inRange = inRange && i >= 0 && i < n;
  // A copy of the measured values is taken for the whole list at once where nothing
  // else applies; formats reading the point before keep the order of one by one.
  const bool block = inRange && FormatsAsBlock(updated);
  // A bulk copy fills WorkData for later entries of the list before earlier ones are formatted,
  // which a format that looks at neighbouring points could notice. Phase unwrapping is therefore
  // excluded, and delay is admitted only in block form.
  const bool copied = inRange && ProcessesAsCopy() && FormatType != TFormatType::ExPhase &&
                      (FormatType != TFormatType::Delay || block);
  if (copied) Range->CopySParameter(Parameter, updated, WorkData.data());
  if (block) {
    // Kept per thread so that its capacity is reused from call to call; the contents matter only
    // within this block.
    thread_local std::vector<double> values;
    if (!copied)
      for (int i : updated) ProcessPoint(i, true);
    FormatBlock(updated, values);
    TComplexes& into = FormatTarget(DisplayData);
    for (std::size_t j = 0; j < updated.size(); ++j) {
      const std::size_t k = static_cast<std::size_t>(updated[j]);
      into[k] = TComplex(values[j], 0.0);
      // Must follow the store above, because it reads the value back from FormattedData, and
      // precede the smoothing, which uses those parts.
      NoteFormatted(k);
      SmoothPoint(updated[j], DisplayData);
    }
    // The list is known to be non-empty and in range here, so its last entry is a valid point.
    LastPoint = updated.back();
    AfterNewData();
    return true;
  }
  TComplexes& into = FormatTarget(DisplayData);
  for (int i : updated) {
    if (i < 0 || i >= n) continue;
    LastPoint = i;
    if (!copied) ProcessPoint(i, true);
    FormatPoint(i, WorkData, into);
    SmoothPoint(i, DisplayData);
    changed = true;
  }
  if (changed) AfterNewData();
  return changed;
}

bool TTrace::FinishSweep() {
  if (!Transform && !Gating) {
    // While the sweep ran, a point was smoothed with neighbours that still held the sweep
    // before; once it has ended, every point is smoothed again from this sweep's values,
    // so the curve, the markers and the verdicts are those of one sweep and a later
    // recalculation shows the same.
    if (!Smoothing) return false;
    const int n = static_cast<int>(FormattedData.size());
    // Smoothing reads FormattedData and writes DisplayData, so points already smoothed do not feed
    // into their neighbours.
    for (int i = 0; i < n; ++i) SmoothPoint(i, DisplayData);
    AfterNewData();
    return true;
  }
  const TComplexes& source = ApplyTimeDomain();
  const int n = static_cast<int>(source.size());
  TComplexes& into = FormatTarget(DisplayData);
  for (int i = 0; i < n; ++i) FormatPoint(i, source, into);
  // A loop of its own, since a smoothed point also draws on neighbours after it, which must be
  // formatted first.
  for (int i = 0; i < n; ++i) SmoothPoint(i, DisplayData);
  AfterNewData();
  return true;
}

// The vector length comes from WorkData, so that must be sized before the call; target is resized
// to match. The pass leaves its intermediate values in the shared buffers.
void TTrace::ProcessAll(bool data, TComplexes& target) {
  const int n = static_cast<int>(WorkData.size());
  for (int i = 0; i < n; ++i) ProcessPoint(i, data);
  const TComplexes& source = ApplyTimeDomain();
  target.resize(WorkData.size());
  TComplexes& into = FormatTarget(target);
  for (int i = 0; i < n; ++i) FormatPoint(i, source, into);
  for (int i = 0; i < n; ++i) SmoothPoint(i, target);
}

void TTrace::Recalculate() {
  // Several requests made while held collapse into one owed recalculation.
  if (RecalculationHeld) {
    RecalculationOwed = true;
    return;
  }
  DisplayMemoryOwed = false;
  if (!Memory.empty() && !MemoryShown()) {
    // Not drawn: made when something reads it, if anything does.
    TComplexes().swap(DisplayMemory);
    DisplayMemoryOwed = true;
  } else if (HasMemory()) {
    ProcessAll(false, DisplayMemory);
  }
  // The data pass runs last, so the shared buffers end up holding data, which the next
  // UpdateNewPoints builds on.
  ProcessAll(true, DisplayData);
}

const TComplexes& TTrace::GetDisplayMemory() const {
  if (DisplayMemoryOwed) const_cast<TTrace*>(this)->MakeDisplayMemory();
  return DisplayMemory;
}

void TTrace::MakeDisplayMemory() {
  DisplayMemoryOwed = false;
  TComplexes work(WorkData.size()), time, formatted;
  std::vector<double> re, im, keep;
  const auto swapAll = [&] {
    WorkData.swap(work);
    TimeData.swap(time);
    FormattedData.swap(formatted);
    SmoothRe.swap(re);
    SmoothIm.swap(im);
    SmoothKeep.swap(keep);
  };
  swapAll();
  // The data pass's buffers come back however the memory pass ends.
  struct TBack {
    const decltype(swapAll)& Swap;
    ~TBack() { Swap(); }
  } back{swapAll};
  ProcessAll(false, DisplayMemory);
}

// Limits are clamped and vectors resized first, then memory is checked and the axis set, so that
// the closing Recalculate works on consistent lengths and settings.
void TTrace::StimulusChanged() {
  if (Range->IsLinearFrequencySweep()) {
    const double lo = GetTimeMinLimit(), hi = GetTimeMaxLimit();
    TransformStart = std::max(TransformStart, lo);
    TransformStop = std::min(TransformStop, hi);
    GatingStart = std::max(GatingStart, lo);
    GatingStop = std::min(GatingStop, hi);
  } else {
    Transform = false;
    Gating = false;
  }
  const std::size_t n = static_cast<std::size_t>(Range->Count());
  // FormattedData follows in the recalculation below, when smoothing uses it.
  for (TComplexes* v : {&WorkData, &DisplayData}) v->resize(n);
  LastPoint = -1;
  // Memory of another length cannot be paired with the new points, so it is dropped along with
  // what depends on it. A display of data and memory falls back to data, and one of memory alone
  // to none.
  if (Memory.size() != n) {
    DisplayMemory.clear();
    Memory.clear();
    DisplayMemoryOwed = false;
    DataMath = TDataMath::Norm;
    TraceDisplay = TraceDisplay == TTraceDisplay::Memory || TraceDisplay == TTraceDisplay::None
                       ? TTraceDisplay::None
                       : TTraceDisplay::Data;
  }
  if (Transform) SetAxis(AxisKind::Time, TransformStart, TransformStop);
  else SetAxis(static_cast<std::uint8_t>(Range->SweepType), Range->GetAxisStart(), Range->GetAxisStop());
  Recalculate();
}

// --- Parameter, ports and memory --------------------------------------------------------

void TTrace::SetParameter(TMeasParam parameter) {
  if (!IsValidParameter(parameter)) RaiseCommandError(InvalidParameterCode, InvalidParameterText);
  if (parameter == Parameter) return;
  Parameter = parameter;
  Recalculate();
  NotifyChanged();
}

void TTrace::SetSPort(int port) {
  if (port != 0 && port != 1) RaiseCommandError(InvalidParameterCode, InvalidParameterText);
  if (port == SPort) return;
  SPort = port;
  Recalculate();
  NotifyChanged();
}

// Ports count from 0, so S21, driven from the first port, gives 0. Only A, B and the power sensor
// have a selectable source.
int TTrace::GetSourcePort() const {
  switch (Parameter) {
    case MeasParam::S11:
    case MeasParam::S21:
    case MeasParam::R1: return 0;
    case MeasParam::S12:
    case MeasParam::S22:
    case MeasParam::R2: return 1;
    case MeasParam::A:
    case MeasParam::B:
    case MeasParam::PowerSensor: return SPort;
    default: return 0;
  }
}

int TTrace::GetReceiverPort() const {
  switch (Parameter) {
    case MeasParam::S21:
    case MeasParam::S22:
    case MeasParam::R2:
    case MeasParam::B: return 1;
    default: return 0;
  }
}

void TTrace::StoreDataToMemory() {
  const std::size_t n = WorkData.size();
  Memory.resize(n);
  // Stores the measured value rather than WorkData, so offset, delay and conversion are not
  // applied twice when memory is processed. Dividing right after storing gives 1 at each non-zero
  // point.
  for (std::size_t i = 0; i < n; ++i) Memory[i] = MeasuredValue(static_cast<int>(i));
  Recalculate();
  NotifyChanged();
}

void TTrace::SetDataMath(TDataMath math) {
  if (math == DataMath || (math != TDataMath::Norm && !HasMemory())) return;
  DataMath = math;
  Recalculate();
  NotifyChanged();
}

void TTrace::SetTraceDisplay(TTraceDisplay display) {
  if (display == TraceDisplay) return;
  if ((display == TTraceDisplay::Memory || display == TTraceDisplay::DataAndMemory) && !HasMemory()) return;
  TraceDisplay = display;
  Recalculate();
  NotifyChanged();
}

// --- Pipeline settings -----------------------------------------------------------------

void TTrace::SetPhaseOffset(double degrees) {
  // The comparison precedes the clamp: entering 400 while the offset is 360 stores 360 again, yet
  // still recalculates and notifies.
  if (!std::isfinite(degrees) || SameValue(degrees, PhaseOffset)) return;
  PhaseOffset = std::clamp(degrees, -360.0, 360.0);
  Recalculate();
  NotifyChanged();
}

void TTrace::SetElectricalDelay(double seconds) {
  if (!std::isfinite(seconds) || SameValue(seconds, ElectricalDelay)) return;
  ElectricalDelay = std::clamp(seconds, -10.0, 10.0);
  Recalculate();
  NotifyChanged();
}

void TTrace::SetConversion(bool on) {
  if (!StoreChanged(Conversion, on)) return;
  Recalculate();
  NotifyChanged();
}

void TTrace::SetConvFunction(TConvFunction function) {
  if (!StoreChanged(ConvFunction, function)) return;
  // With conversion off the choice is only remembered, so the displayed values need no new pass.
  if (Conversion) Recalculate();
  NotifyChanged();
}

void TTrace::SetFormatType(TFormatType format) {
  if (static_cast<int>(format) >= FormatCount || format == FormatType) return;
  FormatType = format;
  // FormatType is already the new one, so this takes the new format's own position and passes it
  // through the setter's clamp.
  SetRefPosition(CurrentFormat().ReferencePosition);
  Recalculate();
  NotifyChanged();
}

void TTrace::SetSmoothing(bool on) {
  if (!StoreChanged(Smoothing, on)) return;
  if (!on) {
    // Only the smoothing reads these.
    TComplexes().swap(FormattedData);
    for (std::vector<double>* v : {&SmoothRe, &SmoothIm, &SmoothKeep}) std::vector<double>().swap(*v);
  }
  Recalculate();
  NotifyChanged();
}

void TTrace::SetSmoAperture(double percent) {
  if (!std::isfinite(percent) || SameValue(percent, SmoAperture)) return;
  SmoAperture = std::clamp(percent, 0.01, 20.0);
  Recalculate();
  NotifyChanged();
}

void TTrace::SetLimitTest(bool on) {
  if (!StoreChanged(LimitTest, on)) return;
  if (on) RunLimitTest();
  NotifyChanged();
}

void TTrace::SetRippleLimitTest(bool on) {
  if (!StoreChanged(RippleLimitTest, on)) return;
  if (on) RunRippleTest();
  NotifyChanged();
}

// The leading :: picks the free function; the member of the same name would otherwise hide it.
void TTrace::RunLimitTest() { ::RunLimitTest(*LimitLine, TTracePoints(*this)); }

void TTrace::RunRippleTest() { ::RunRippleTest(*RippleLimit, TTracePoints(*this)); }

namespace {
// A place on the graph as a fraction of its width or height: a finite value clamped to
// 0..1; true when that differs from the stored one and is stored.
bool StoreGraphFraction(double& field, double x) {
  if (!std::isfinite(x)) return false;
  x = std::clamp(x, 0.0, 1.0);
  // Compared after clamping, unlike the pipeline settings: 1.5 given while 1 is stored counts as
  // no change.
  if (SameValue(x, field)) return false;
  field = x;
  return true;
}
}  // namespace

void TTrace::SetMarkerXPos(double x) {
  if (StoreGraphFraction(MarkerXPos, x)) NotifyChanged();
}

void TTrace::SetMarkerYPos(double y) {
  if (StoreGraphFraction(MarkerYPos, y)) NotifyChanged();
}

// --- Channel relations -----------------------------------------------------------------

bool TTrace::IsActive() const {
  const TTraceOwner* channel = Channel();
  if (!channel) return false;
  const int active = channel->GetActiveTraceIndex();
  // The index is checked against the channel's children first, so an index that points at no trace
  // makes this one inactive.
  return active >= 0 && active < channel->Count() && channel->Child(active) == this;
}

void TTrace::Activate() {
  if (TTraceOwner* channel = Channel(); channel && !IsActive()) channel->SelectTrace(this);
}

void TTrace::UpdateMarkers() {
  const TTraceOwner* channel = Channel();
  // With coupled markers only the active trace searches. The others still have Found cleared, so
  // no old result stays marked as found.
  const bool searches = !channel || !channel->GetMarkersCoupled() || IsActive();
  const double lo = Markers->SearchRange ? Markers->SearchMin : AxisStart;
  const double hi = Markers->SearchRange ? Markers->SearchMax : AxisStop;
  // The ordinary markers up to the first disabled one, then the reference marker.
  auto visit = [&](TMarker* marker) {
    marker->Found = false;
    if (searches && marker->PrepareTrackingSearch()) marker->Found = ExecuteMarkerSearch(marker, lo, hi);
  };
  for (int k = 0; k < TMarkers::ReferenceMarker; ++k) {
    TMarker* marker = Markers->Marker(k);
    if (!marker->Enabled) break;
    visit(marker);
  }
  // Visited separately, because a disabled ordinary marker ends the loop above but must not hide
  // the reference.
  TMarker* reference = Markers->Marker(TMarkers::ReferenceMarker);
  if (reference->Enabled) visit(reference);
}

// The limit is the reciprocal of the frequency step: 201 points over 1 GHz give 200 / 1e9, so the
// range is -200 ns to 200 ns.
double TTrace::GetTimeMinLimit() const {
  const double span = Range->GetFrequencySpan();
  if (span == 0) return -1e5;
  return -(Range->Points - 1) / span;
}

double TTrace::GetTimeMaxLimit() const {
  const double span = Range->GetFrequencySpan();
  // A zero span has no frequency step to divide by; a fixed wide limit, mirrored in
  // GetTimeMinLimit, takes its place.
  if (span == 0) return 1e5;
  return (Range->Points - 1) / span;
}
