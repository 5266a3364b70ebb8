/*
 * Keeps a channel's traces in step with its sweep range, its calibration data and one another. The
 * range reports stimulus changes, new points and finished sweeps through callbacks, which are
 * passed on to the traces; traces and markers report their own edits through ChildChanged, which
 * applies the couplings and then tells the view. Those notices go through Changed or
 * ContentChanged, which hold them back inside a BeginUpdate/EndUpdate bracket and drop them while
 * the range is adjusting. The same state is summed up for the footer badges and written to or read
 * from an ini file, which also serves to restore the channel after an adjustment.
 */
#include "traces/Channel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/AsciiText.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"

namespace {

constexpr const char* AdjustSection = "FOMAdjust";

// A parameter counts as an S-parameter when none of the absolute bits are set.
bool IsSParameter(TMeasParam p) { return (p & MeasParam::AbsoluteBits) == 0; }
bool IsReceiver(TMeasParam p) { return (p & 0x100) != 0; }

// Gives the one measurement a trace needs. For receivers A and B the source port decides as well:
// A with SPort 0 gives A1, and with any other SPort A2. An unknown parameter gives 0 and so asks
// for nothing.
TMeasureMask MeasureBit(const TTrace& trace) {
  const bool port2 = trace.SPort != 0;
  switch (trace.Parameter) {
    case MeasParam::S11: return Measure::S11;
    case MeasParam::S21: return Measure::S21;
    case MeasParam::S12: return Measure::S12;
    case MeasParam::S22: return Measure::S22;
    case MeasParam::R1: return Measure::R1;
    case MeasParam::R2: return Measure::R2;
    case MeasParam::A: return port2 ? Measure::A2 : Measure::A1;
    case MeasParam::B: return port2 ? Measure::B2 : Measure::B1;
    default: return 0;
  }
}

// Gives null when there is no scanner module, so a channel can be built without one.
TObject* DefaultRangeOwner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

}  // namespace

// The callbacks capture this, so neither the range nor the calibration data may call back once the
// channel is gone; BeforeDestruction releases both. One trace is added at the end because the rest
// of the class counts on there being at least one.
TChannel::TChannel(TViewBase* owner, TObject* rangeOwner) : TTraceOwner(owner) {
  Range = CreateFObject<TScanRange>(rangeOwner ? rangeOwner : DefaultRangeOwner());
  Range->OnChangeFlags = [this](TObject* sender, TRangeChangeFlags flags) { OnStimulusChanged(sender, flags); };
  Range->OnPointsUpdated = [this](bool& changed) { OnPointsMeasured(changed); };
  Range->OnSweepDone = [this](bool& changed) { OnSweepDone(changed); };
  Range->OnRedraw = [this](TObject*) { OnDisplayUpdate(); };
  CalData = CreateCalData();
  CalData->OnChange = [this](TObject*) { OnCalDataChanged(); };
  AddTrace();
}

TChannel::~TChannel() = default;

// The exchange clears Range before the object is freed, so a notice raised during the freeing
// finds null, which Changed and ContentChanged test for.
void TChannel::BeforeDestruction() {
  // The range leaves the scanner first, so no reply reaches a channel being taken apart.
  FreeFObject(std::exchange(Range, nullptr));
  CalData.reset();
  TTraceOwner::BeforeDestruction();
}

// The cast is unchecked, so nothing but traces may be added as children of a channel.
TTrace* TChannel::Trace(int i) const { return static_cast<TTrace*>(Child(i)); }

// The index is clamped because it can briefly point past the end while SetTraceCount frees traces:
// with index 3 and two traces left, this gives trace 1. Null comes back just when there are no
// traces.
TTrace* TChannel::ActiveTrace() const {
  return Count() == 0 ? nullptr : Trace(std::clamp(ActiveTraceIndex, 0, Count() - 1));
}

int TChannel::GetDivisions() const { return View() ? View()->Divisions : 10; }

bool TChannel::GetShowSegmBaseOrder() const { return View() && View()->ShowSegmBaseOrder != 0; }

// --- Traces ------------------------------------------------------------------------------

void TChannel::AddTrace() {
  static constexpr std::array<TMeasParam, 4> parameters = {MeasParam::S11, MeasParam::S21, MeasParam::S12,
                                                           MeasParam::S22};
  // Read before the trace is created, so it is the new trace's index and also picks its parameter.
  // With two ports the fifth trace (k = 4) starts again at S11; otherwise S11 and S21 alternate.
  const int k = Count();
  const bool twoPort = Device && Device->TwoPortCapable != 0;
  TTrace* trace = CreateFObject<TTrace>(this, parameters[static_cast<std::size_t>(k % (twoPort ? 4 : 2))]);
  // While the channel is being built the new trace is its own source.
  const TTrace* source = ActiveTrace();
  // A new trace takes over the markers of the active one, so it agrees with the others when
  // markers are coupled.
  for (int j = 0; j < TMarkers::MarkerCount; ++j) trace->Markers->Marker(j)->CopyStateFrom(*source->Markers->Marker(j));
  trace->Markers->CopyActiveMarker(*source->Markers);
  trace->Index = k;
  trace->SetRefPosition(trace->GetCurrentFormat().ReferencePosition);
}

void TChannel::SetTraceCount(int n) {
  // At least one trace is kept, so a request for 0 gives 1 and ActiveTrace still has something to
  // return.
  n = std::clamp(n, 1, MaxTraces);
  // An unchanged count still goes on when a trace is maximized, because setting the count also
  // ends that state.
  if (n == Count() && !(View() && View()->MaximizeTrace)) return;
  if (View()) View()->SetMaximizeTrace(false);
  while (Count() < n) AddTrace();
  while (Count() > n) FreeFObject(Child(Count() - 1));
  // Traces are removed from the end, so the active index may now be too large and moves to the
  // last one.
  if (ActiveTraceIndex >= Count()) ActiveTraceIndex = Count() - 1;
  // The traces decide what is measured, so the range must be told after they are added or removed.
  UpdateMeasureMask();
  Changed();
}

void TChannel::SetActiveTrace(int index) {
  // An index out of range is ignored, not clamped; LoadFromIni clamps its value before calling.
  if (index < 0 || index >= Count() || index == ActiveTraceIndex) return;
  ActiveTraceIndex = index;
  Changed();
}

void TChannel::SelectTrace(TTrace* trace) {
  const auto& children = Children();
  const auto it = std::find(children.begin(), children.end(), trace);
  // A null pointer or a trace of another channel is not found, and the selection stays as it is.
  if (it != children.end()) SetActiveTrace(static_cast<int>(it - children.begin()));
}

// --- Marker and readout settings ------------------------------------------------------------

void TChannel::CopyActiveMarkerStates() {
  const TTrace* source = ActiveTrace();
  for (int i = 0; i < Count(); ++i) {
    TMarkers& markers = *Trace(i)->Markers;
    for (int j = 0; j < TMarkers::MarkerCount; ++j) markers.Marker(j)->CopyStateFrom(*source->Markers->Marker(j));
    markers.CopyActiveMarker(*source->Markers);
  }
}

void TChannel::SetMarkersCoupled(bool on) {
  if (!StoreChanged(MarkersCoupled, on)) return;
  // Switching on makes the active trace's markers the common ones. Switching off leaves the
  // markers where they are, but horizontal alignment has to go, since SetMarkerAlign allows it
  // just for coupled markers.
  if (on)
    CopyActiveMarkerStates();
  else if (MarkerAlign == TMarkerAlign::Hor)
    MarkerAlign = TMarkerAlign::None;
  Changed();
}

void TChannel::SetMarkersSearchRangeCoupled(bool on) {
  if (!StoreChanged(MarkersSearchRangeCoupled, on)) return;
  // The ranges are made equal only on switching on; afterwards ChildChanged keeps them so.
  if (on) {
    const TTrace* source = ActiveTrace();
    for (int i = 0; i < Count(); ++i) Trace(i)->Markers->CopySearchRange(*source->Markers);
  }
  Changed();
}

void TChannel::SetMarkerActiveOnly(bool on) {
  if (StoreChanged(MarkerActiveOnly, on)) Changed();
}

void TChannel::SetMarkerAlign(TMarkerAlign align) {
  // None has the highest value of the enumeration, so anything above it is not a known alignment.
  if (static_cast<int>(align) > static_cast<int>(TMarkerAlign::None)) return;
  if (align == TMarkerAlign::Hor && !MarkersCoupled) return;
  if (align == MarkerAlign) return;
  MarkerAlign = align;
  Changed();
}

std::string TChannel::GetMarkerAlignText() const {
  switch (MarkerAlign) {
    case TMarkerAlign::Vert: return "VERT";
    case TMarkerAlign::Hor: return "HOR";
    case TMarkerAlign::None: return "NONE";
  }
  return {};
}

void TChannel::SetMarkerAlignText(const std::string& text) {
  // Just the beginning is compared, without regard to case, so "Vertical" works like "VERT". A
  // text that matches none of the three changes nothing.
  if (StartsWithIgnoringCase(text, "VERT")) SetMarkerAlign(TMarkerAlign::Vert);
  if (StartsWithIgnoringCase(text, "HOR")) SetMarkerAlign(TMarkerAlign::Hor);
  if (StartsWithIgnoringCase(text, "NONE")) SetMarkerAlign(TMarkerAlign::None);
}

void TChannel::SetEnabled(bool on) {
  if (!StoreChanged(Enabled, on)) return;
  UpdateMeasureMask();
  Changed();
}

void TChannel::SetFunctionDomainCoupled(bool on) {
  if (StoreChanged(FunctionDomainCoupled, on)) ApplyFunctionDomainCoupling();
}

void TChannel::ApplyFunctionDomainCoupling() {
  if (!FunctionDomainCoupled) return;
  // The active trace is the source even when another trace sent the change that led here.
  const TTrace* source = ActiveTrace();
  for (int i = 0; i < Count(); ++i) Trace(i)->CopyFunctionDomain(*source);
}

// --- Notification ---------------------------------------------------------------------------

void TChannel::Changed() {
  // During an adjustment the notice is dropped, not kept for later, as this test comes before the
  // bracket is looked at.
  if (Range && Range->Adjusting) return;
  if (UpdateDepth > 0) {
    ChangeOwed = true;
    return;
  }
  if (View()) View()->UpdateLayout();
}

void TChannel::ContentChanged() {
  if (Range && Range->Adjusting) return;
  if (UpdateDepth > 0) {
    ContentChangeOwed = true;
    return;
  }
  if (View()) View()->RequestLayout();
}

void TChannel::EndUpdate() {
  // Brackets nest: going from depth 2 to 1 sends nothing, and from 1 to 0 sends what is owed. A
  // surplus call at depth 0 has no effect.
  if (UpdateDepth == 0 || --UpdateDepth > 0) return;
  const bool changed = std::exchange(ChangeOwed, false);
  const bool content = std::exchange(ContentChangeOwed, false);
  // A change rebuilds everything a content change would.
  if (changed)
    Changed();
  else if (content)
    ContentChanged();
}

void TChannel::UpdateMeasureMask() {
  // Each trace adds its bit, so two traces of S11 ask for it once. A disabled channel sends 0 and
  // measures nothing.
  TMeasureMask mask = 0;
  if (Enabled)
    for (int i = 0; i < Count(); ++i) mask |= MeasureBit(*Trace(i));
  Range->SetMeasureMask(mask);
}

void TChannel::CopyMarkerToAll(TObject* sender) {
  const auto* marker = dynamic_cast<const TMarker*>(sender);
  if (!marker || !MarkersCoupled) return;
  for (int i = 0; i < Count(); ++i) {
    TMarker* target = Trace(i)->Markers->Marker(marker->Index);
    // The sender is left out, as it already holds the state that the others are to take.
    if (target != marker) target->CopyStateFrom(*marker);
  }
}

// Couplings are applied before the view is told, so it lays out traces that already agree. Limit
// and ripple lines leave early, because they need just the lighter content notice.
void TChannel::ChildChanged(TObject* sender) {
  if (dynamic_cast<TMarker*>(sender)) {
    CopyMarkerToAll(sender);
  } else if (const auto* markers = dynamic_cast<const TMarkers*>(sender)) {
    for (int i = 0; i < Count(); ++i) {
      TMarkers& target = *Trace(i)->Markers;
      if (&target == markers) continue;
      // The two couplings are independent: a change may carry over the active marker, the search
      // range, both or neither.
      if (MarkersCoupled) target.CopyActiveMarker(*markers);
      if (MarkersSearchRangeCoupled) target.CopySearchRange(*markers);
    }
  } else if (dynamic_cast<TTrace*>(sender)) {
    UpdateMeasureMask();
    ApplyFunctionDomainCoupling();
  } else if (dynamic_cast<TLimitLine*>(sender) || dynamic_cast<TRippleLimit*>(sender)) {
    ContentChanged();
    return;
  }
  Changed();
}

// Used for movement alone: the other traces follow, but the panels are just repainted, without the
// layout work that ChildChanged would cause.
void TChannel::MarkerMoved(TObject* sender) {
  CopyMarkerToAll(sender);
  if (View()) View()->InvalidatePanels();
}

void TChannel::OnStimulusChanged(TObject*, TRangeChangeFlags flags) {
  // Calibration measurements collected under the old settings do not fit the new ones, so they are
  // discarded when any of these flags is set.
  if (flags & (RangeChange::Averaging | RangeChange::Points | RangeChange::Powers | RangeChange::IFBWDelays))
    CalData->ClearAll();
  if (flags & (RangeChange::Points | RangeChange::Powers))
    for (int i = 0; i < Count(); ++i) Trace(i)->StimulusChanged();
  // The whole channel is written to an ini object in memory before the adjustment alters it.
  // AdjustDone reads it back with the same section and save type, and the two must stay equal.
  if (flags & RangeChange::AdjustStart) {
    FOMAdjustSnapshot = std::make_unique<TFastIni>("");
    WriteToIni(FOMAdjustSnapshot.get(), AdjustSection, 3);
    if (AdjustProgress) AdjustProgress->SetVisible(true);
  }
  if (flags & RangeChange::AdjustDone) {
    if (FOMAdjustSnapshot) {
      // Moved out of the member first: loading can change the range and lead back into this
      // method, which then finds no snapshot to load a second time.
      const std::unique_ptr<TFastIni> snapshot = std::move(FOMAdjustSnapshot);
      LoadFromIni(snapshot.get(), AdjustSection, 3);
    }
    if (AdjustProgress) AdjustProgress->SetVisible(false);
  }
  Changed();
}

void TChannel::OnPointsMeasured(bool& changed) {
  // The call stands on the right of |=, so each trace is updated even if changed is already true,
  // and a true set earlier is kept.
  for (int i = 0; i < Count(); ++i) changed |= Trace(i)->UpdateNewPoints();
}

void TChannel::OnSweepDone(bool& changed) {
  for (int i = 0; i < Count(); ++i) changed |= Trace(i)->FinishSweep();
}

void TChannel::OnDisplayUpdate() {
  if (View()) View()->RequestUpdate();
}

void TChannel::OnCalDataChanged() { ContentChanged(); }

// --- Footer badges ---------------------------------------------------------------------------

template <class Considered, class Done>
std::uint8_t TChannel::StateOf(Considered considered, Done done) const {
  // Counts the traces a badge is about and those among them that are done. The result is 4 for
  // none to consider, 0 for all done, 1 for some and 2 for none done; with three considered and
  // two done it is 1.
  int total = 0, finished = 0;
  for (int i = 0; i < Count(); ++i) {
    const TTrace& trace = *Trace(i);
    if (!considered(trace)) continue;
    ++total;
    if (done(trace)) ++finished;
  }
  // Must come before the next test, where 0 == 0 would report an empty selection as all done.
  if (total == 0) return 4;
  if (finished == total) return 0;
  return finished > 0 ? 1 : 2;
}

std::uint8_t TChannel::GetCorrectionState() const {
  return StateOf([](const TTrace& t) { return IsSParameter(t.Parameter); },
                 [this](const TTrace& t) { return Range->IsPathCorrected(t.Parameter); });
}

std::uint8_t TChannel::GetReceiverCalState() const {
  return StateOf([](const TTrace& t) { return IsReceiver(t.Parameter); },
                 [this](const TTrace& t) { return Range->IsReceiverCorrected(t.Parameter); });
}

std::uint8_t TChannel::GetPowerCalState() const {
  return StateOf([](const TTrace&) { return true; },
                 [this](const TTrace& t) { return Range->IsPowerCorrected(t.GetSourcePort()); });
}

std::uint8_t TChannel::GetPortExtensionState() const {
  return StateOf([](const TTrace& t) { return IsSParameter(t.Parameter); },
                 [this](const TTrace& t) {
                   // An extension on either end of the path is enough for the trace to count.
                   return Range->IsPortExtensionActive(t.GetSourcePort()) ||
                          Range->IsPortExtensionActive(t.GetReceiverPort());
                 });
}

std::uint8_t TChannel::GetFixtureSimState() const {
  return StateOf([](const TTrace& t) { return IsSParameter(t.Parameter); },
                 [this](const TTrace& t) {
                   const int port = t.GetSourcePort();
                   return Range->IsZConvApplied(port) || Range->IsDeembApplied(port) || Range->IsEmbApplied(port);
                 });
}

std::uint8_t TChannel::GetCorrectionStatus() const {
  std::uint8_t status = 0;
  // Each parameter once, however many traces show it.
  unsigned asked = 0;
  for (int i = 0; i < Count(); ++i) {
    const TTrace& t = *Trace(i);
    if (!IsSParameter(t.Parameter)) continue;
    // Shifting is defined just for 0 to 31, so the range is checked first. Parameter 3 gives bit
    // 8; one outside the range gives 0, is not remembered and is simply asked again.
    const unsigned bit = t.Parameter >= 0 && t.Parameter < 32 ? 1u << t.Parameter : 0u;
    if ((asked & bit) != 0) continue;
    asked |= bit;
    if (Range->IsPathCorrected(t.Parameter)) status |= Range->GetPathCorrStatus(t.Parameter);
  }
  return status;
}

std::uint8_t TChannel::GetReceiverCalStatus() const {
  std::uint8_t status = 0;
  for (int i = 0; i < Count(); ++i) {
    const TTrace& t = *Trace(i);
    if (IsReceiver(t.Parameter) && Range->IsReceiverCorrected(t.Parameter))
      status |= Range->GetRcvCorrStatus(t.GetReceiverPort());
  }
  return status;
}

std::uint8_t TChannel::GetPowerCalStatus() const {
  // Several traces may share a source port. Combining the same bits again changes nothing, so no
  // record of the ports asked is needed.
  std::uint8_t status = 0;
  for (int i = 0; i < Count(); ++i) {
    const int port = Trace(i)->GetSourcePort();
    if (Range->IsPowerCorrected(port)) status |= Range->GetPowerCorrStatus(port);
  }
  return status;
}

// --- State -----------------------------------------------------------------------------------

namespace {
// For section "FOMAdjust" and i = 1 the result is FOMAdjust\Trace1.
std::string TraceSection(const std::string& section, int i) { return section + "\\Trace" + std::to_string(i); }
}  // namespace

void TChannel::SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  OwnSetUp().WriteToIni(ini, section, saveType);
}

// Writes this channel's own settings, except that the calibration data comes from the channel in
// SetUpOf when there is one.
void TChannel::WriteToIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  Range->SaveToIni(ini, section, static_cast<std::uint8_t>(saveType));
  (SetUpOf ? SetUpOf->CalData : CalData)->SaveToIni(ini, section);
  // Values equal to the default are left out of the file, so the defaults here must match those in
  // LoadFromIni. A changed default on one side alone would alter what is read back.
  WriteIntegerIfNotDefault(ini, section, "ActiveTraceIndex", ActiveTraceIndex, 0);
  WriteBoolIfNotDefault(ini, section, "MarkersCoupled", MarkersCoupled, true);
  WriteBoolIfNotDefault(ini, section, "MarkersSearchRangeCoupled", MarkersSearchRangeCoupled, true);
  WriteBoolIfNotDefault(ini, section, "MarkerActiveOnly", MarkerActiveOnly, true);
  WriteIntegerIfNotDefault(ini, section, "MarkerAlign", static_cast<int>(MarkerAlign), 2);
  WriteIntegerIfNotDefault(ini, section, "TraceCount", Count(), 1);
  for (int i = 0; i < Count(); ++i) Trace(i)->SaveToIni(ini, TraceSection(section, i), saveType);
}

void TChannel::LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) {
  BeginUpdate();
  // A load that throws still closes the bracket, so the window is not left unaware.
  struct TBracket {
    TChannel& Channel;
    // Closing the bracket sends at most one notice for the whole load, however many setters asked
    // for one.
    ~TBracket() { Channel.EndUpdate(); }
  } bracket{*this};
  // The range goes first because a change of its points or powers clears CalData, which would wipe
  // calibration data loaded before it.
  Range->LoadFromIni(ini, section, static_cast<std::uint8_t>(saveType));
  CalData->LoadFromIni(ini, section);
  // Counts of any size or sign are brought into range rather than read as the default.
  SetTraceCount(SaturatingCast<int>(ini->ReadFloat(section, "TraceCount", 1)));
  // Clamped against the count just set, so the traces have to be created before the active one is
  // chosen.
  SetActiveTrace(std::clamp(SaturatingCast<int>(ini->ReadFloat(section, "ActiveTraceIndex", 0)), 0, Count() - 1));
  // Has to precede the alignment, because SetMarkerAlign refuses Hor while the markers are not
  // coupled.
  SetMarkersCoupled(ini->ReadBool(section, "MarkersCoupled", true));
  SetMarkersSearchRangeCoupled(ini->ReadBool(section, "MarkersSearchRangeCoupled", true));
  SetMarkerActiveOnly(ini->ReadBool(section, "MarkerActiveOnly", true));
  const int align = ini->ReadInteger(section, "MarkerAlign", 2);
  // A number outside 0 to 2 leaves the current alignment in place.
  if (align >= 0 && align <= 2) SetMarkerAlign(static_cast<TMarkerAlign>(align));
  for (int i = 0; i < Count(); ++i) Trace(i)->LoadFromIni(ini, TraceSection(section, i), saveType);
}
