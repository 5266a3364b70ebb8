/*
 * Keeps a channel's correction settings and calibration data, and works out which passes each
 * source port must make for them. Setters and installers change a field and raise a change
 * notification; Changed then drops copies that no longer fit the sweep, recomputes the passes, and
 * corrects the stored readings again where the change calls for it. The installed ranges are the
 * sources, while the interpolated copies, the twelve-term table and the status memos are derived
 * from them and have to be dropped whenever a source or the sweep grid changes. Results reach
 * listeners through lists of updated points, which are emptied after each delivery.
 */
#include "engine/ranges/ScanRange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "core/Errors.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ErrorTerms.h"

namespace {

constexpr int ExecutionError = 200;
// Limits that SetZConvValue clamps to, which keep a port impedance finite and above zero.
constexpr double MinZConv = 1e-6;  // ohm
constexpr double MaxZConv = 1e6;   // ohm

// An empty slot counts as not monotone, so callers can pass the pointer of a range that was never
// installed.
bool Monotone(const TSRange* range) { return range != nullptr && range->IsMonotone(); }

// A port's de-embedding or embedding switch, which stays off without a network to apply;
// true when it changed.
bool SetFixtureSwitch(std::uint8_t& enabled, const TFixtParam& network, bool value) {
  // Switching on without a network is turned into switching off before the comparison, so on a
  // switch that is already off it reports no change and the caller sends no notification.
  if (network.Frequencies.empty()) value = false;
  if ((enabled != 0) == value) return false;
  enabled = value;
  return true;
}

}  // namespace

// GetSParameter hands out the address of this constant, so it has to live as long as the program.
const TComplex TScanRange::ComplexZero{};
const TComplex TScanRange::ImaginaryUnit{0.0, 1.0};

const std::vector<int>& TScanRange::EmptyList() {
  static const std::vector<int> empty;
  return empty;
}

TScanPoint::TScanPoint(TScanRange* owner, const TPortFrequencies& portFrequency, double frequency)
    : TRawScanPoint(owner, portFrequency, frequency) {}

TScanRange::TScanRange(TObject* owner) : TRawScanRange(owner) {}

TScanRange::~TScanRange() {
  // The slots are emptied directly and not through the installers, which would raise change
  // notifications on an object being destroyed.
  for (int k = 0; k < 4; ++k) FreeCorrPath(k);
  for (int k = 0; k < 2; ++k) {
    FOMCorrRange[k].Reset();
    InterpFOMCorrRange[k].Reset();
  }
  for (int k = 0; k < 2; ++k) {
    RcvCorrRange[k].Reset();
    InterpRcvCorrRange[k].Reset();
  }
  for (auto& range : PowerCorrRange) range.Reset();
  for (auto& range : DeembRange) range.Reset();
  for (auto& range : EmbRange) range.Reset();
}

void TScanRange::BeforeAdd(TFObject* child) {
  // The exact class first: a full cast per point walks the class tree by name.
  if (child && typeid(*child) == typeid(TScanPoint)) return;
  // Null ends up here as well and is refused, since casting it gives null. ScanPoint relies on
  // this check for its unchecked downcast.
  if (dynamic_cast<TScanPoint*>(child) == nullptr) throw std::invalid_argument("a scan range holds scan points only");
}

TRawScanPoint* TScanRange::CreatePoint(const TPortFrequencies& portFrequency, double frequency) {
  return NewPointInBlocks<TScanPoint>(PointBlocks, *this, this, portFrequency, frequency);
}

void TScanRange::ReservePoints(int count) {
  // The test also keeps a negative count from becoming a huge size in the cast.
  if (count > 0) PointBlocks.Reserve(static_cast<std::size_t>(count), sizeof(TScanPoint), alignof(TScanPoint));
}

void TScanRange::Clear() {
  // The points live inside the blocks, so the base class has to remove them before the memory
  // under them is released.
  TRawScanRange::Clear();
  PointBlocks.Release();
}

TScanPoint* TScanRange::ScanPoint(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TScanPoint*>(Children()[static_cast<std::size_t>(index)]);
}

void TScanRange::CheckPort(int port) {
  // The port-indexed setters count on this call not returning for a bad port, as they index their
  // arrays right after it.
  if (!ValidPort(port)) RaiseCommandError(ExecutionError, "Execution error");
}

// --- Notifications ----------------------------------------------------------------------

void TScanRange::NotifyPointsUpdated(bool& redraw) {
  // Listeners read the lists of updated points during this call, so the lists are cleared only
  // afterwards. A listener can also set redraw, which is tested last.
  if (OnPointsUpdated) OnPointsUpdated(redraw);
  for (auto* list : {&UpdatedS11, &UpdatedS22, &UpdatedS21, &UpdatedS12, &UpdatedR1, &UpdatedR2}) list->clear();
  for (int p = 0; p < 2; ++p) {
    UpdatedA[p].clear();
    UpdatedB[p].clear();
    UpdatedPowerSensor[p].clear();
  }
  if (redraw && OnRedraw) OnRedraw(this);
}

void TScanRange::NotifySweepDone(bool& redraw) {
  if (OnSweepDone) OnSweepDone(redraw);
  if (redraw && OnRedraw) OnRedraw(this);
}

// --- Reading ------------------------------------------------------------------------------

const TComplex* TScanRange::GetSParameter(TMeasParam param, int point) const {
  const TScanPoint* p = ScanPoint(point);
  if (!p) return &ComplexZero;
  switch (param) {
    case MeasParam::S11: return &p->S11;
    case MeasParam::S21: return &p->S21;
    case MeasParam::S12: return &p->S12;
    case MeasParam::S22: return &p->S22;
    default: return &ComplexZero;
  }
}

void TScanRange::CopySParameter(TMeasParam param, const std::vector<int>& points, TComplex* byIndex) const {
  // The field is chosen once, before the loop, as a pointer to member; it stays null for anything
  // but the four S-parameters, and zeros are then written.
  TComplex TScanPoint::*field = nullptr;
  switch (param) {
    case MeasParam::S11: field = &TScanPoint::S11; break;
    case MeasParam::S21: field = &TScanPoint::S21; break;
    case MeasParam::S12: field = &TScanPoint::S12; break;
    case MeasParam::S22: field = &TScanPoint::S22; break;
    default: break;
  }
  const int count = Count();
  const auto& children = Children();
  for (int i : points) {
    const bool inList = i >= 0 && i < count;
    // The output is indexed by point number and not by position in the list: points {3, 7} fill
    // byIndex[3] and byIndex[7] and leave the rest untouched.
    byIndex[i] = field && inList ? static_cast<const TScanPoint*>(children[static_cast<std::size_t>(i)])->*field
                                 : ComplexZero;
  }
}

double TScanRange::GetAbsoluteValue(TMeasParam param, int port, int point) const {
  const TScanPoint* p = ScanPoint(point);
  if (!p) return 0;
  // R1 and R2 are answered before the port test because they have no port index, so any port value
  // will do for them.
  if (param == MeasParam::R1) return p->R1Value;
  if (param == MeasParam::R2) return p->R2Value;
  if (!ValidPort(port)) return 0;
  switch (param) {
    case MeasParam::A: return p->AValue[port];
    case MeasParam::B: return p->BValue[port];
    case MeasParam::PowerSensor: return p->PowerSensor[port];
    default: return 0;
  }
}

const std::vector<int>& TScanRange::GetUpdatedPoints(TMeasParam param, int port) const {
  switch (param) {
    case MeasParam::S11: return UpdatedS11;
    case MeasParam::S21: return UpdatedS21;
    case MeasParam::S12: return UpdatedS12;
    case MeasParam::S22: return UpdatedS22;
    case MeasParam::R1: return UpdatedR1;
    case MeasParam::R2: return UpdatedR2;
    default: break;
  }
  if (!ValidPort(port)) return EmptyList();
  switch (param) {
    case MeasParam::A: return UpdatedA[port];
    case MeasParam::B: return UpdatedB[port];
    case MeasParam::PowerSensor: return UpdatedPowerSensor[port];
    default: return EmptyList();
  }
}

std::uint32_t TScanRange::GetPortPasses(int sourcePort) const {
  return ValidPort(sourcePort) ? PortPasses[sourcePort] : 0;
}

bool TScanRange::HoldsCurrentData(TMeasParam param) const {
  return param >= MeasParam::S11 && param <= MeasParam::S22 && CurrentData[static_cast<std::size_t>(param)] != 0;
}

void TScanRange::SweepFinished() {
  // A single point measured over and over is no sweep of the others.
  if (!SinglePointMode) {
    // One source port gives a whole column, so passes of {1, 0} mark S11 and S21 as current and
    // S12 and S22 as not.
    const std::uint8_t port1 = PortPasses[0] != 0 ? 1 : 0;
    const std::uint8_t port2 = PortPasses[1] != 0 ? 1 : 0;
    CurrentData = {port1, port1, port2, port2};  // S11, S21 | S12, S22
  }
  TRawScanRange::SweepFinished();
}

bool TScanRange::HasPathCorrection(int path) const {
  // Path numbers equal the S-parameter indexes 0 to 3, which is why IsPathCorrected can pass its
  // parameter straight in.
  return CorrectionEnabled && !FOMState && path >= 0 && path < 4 && Monotone(CorrRange[path].get());
}

bool TScanRange::HasFOMCorrection(int sourcePort, int receivingPort) const {
  if (!CorrectionEnabled || !FOMState || !ValidPort(sourcePort) || !ValidPort(receivingPort)) return false;
  const TFOMCorrRange* source = FOMCorrRange[sourcePort].get();
  // Ranges for both ports are needed even though only the source's is asked about transmission; a
  // reflection, where the two ports are the same, does without TransmissionValid.
  if (!Monotone(source) || !Monotone(FOMCorrRange[receivingPort].get())) return false;
  return sourcePort == receivingPort || source->TransmissionValid;
}

bool TScanRange::IsFullTwoPortCal() const {
  // Looking at path 0 is enough, as a full two-port calibration takes up all four paths and
  // FreeCorrRangeGroup removes them together.
  return HasPathCorrection(0) && CorrRange[0]->Type == TCalType::FullTwoPort;
}

bool TScanRange::IsPathCorrected(TMeasParam param) const {
  if (IsAbsoluteParam(param)) return false;
  if (!FOMState) return HasPathCorrection(param);
  if (param < 0 || param > 3) return false;
  // Parameters 2 and 3 are driven from port 1, and 1 and 3 are received at port 1: S21, index 1,
  // gives source 0 and receiver 1.
  return HasFOMCorrection(param >= 2 ? 1 : 0, (param == 1 || param == 3) ? 1 : 0);
}

bool TScanRange::IsReceiverCorrected(TMeasParam param) const {
  if (param != MeasParam::A && param != MeasParam::B) return false;
  const int port = param == MeasParam::A ? 0 : 1;
  return RcvCorrEnabled[port] && Monotone(RcvCorrRange[port].get());
}

bool TScanRange::IsPowerCorrected(int port) const {
  return ValidPort(port) && PowerCorrEnabled[port] && Monotone(PowerCorrRange[port].get());
}

namespace {

// The status a copy of the source built for the sweep holds, read from the copy when it is
// current; without one, from the lookups a build would make, so that a badge builds no copy
// (a corrected sweep builds it when it needs it). `port` -1 takes the point frequency.
// The answer is kept in `memo` until the copy would be dropped.
template <class TRange>
std::uint8_t SweepStatus(const TRange* source, const TRange* copy, const ISweepView& sweep, int port,
                         TScanRange::TStatusMemo& memo) {
  if (!source) return 0;
  const int n = sweep.GetPointCount();
  // A copy is taken as current when its point count equals the sweep's.
  if (copy && copy->Count() == n) return copy->InterpolationStatus;
  // The memo is recognised by its point count alone. A new grid with the same count would look the
  // same, so DropCopies has to reset the memos when points or powers change, and the installers
  // when the source changes.
  if (memo.Points == n) return memo.Status;
  std::uint8_t status = 0;
  int near = 0;
  // Bits are only added: once both are set no point can change the answer.
  for (int i = 0; source->IsMonotone() && i < n && status != 3; ++i) {
    double x = !source->FrequencyFlag ? sweep.GetPointPower(i)
               : port < 0             ? sweep.GetPointFrequency(i)
                                      : sweep.GetPortFrequency(i, port);
    // The variable near lives outside the loop, so each search gets what the previous one left in
    // it.
    source->FindSegment(x, near);
    AddInterpolationStatus(status, x);
  }
  // A source that is not monotone skips the loop, and its status of 0 is remembered too.
  memo = {n, status};
  return status;
}

}  // namespace

std::uint8_t TScanRange::GetPathCorrStatus(TMeasParam param) {
  if (IsAbsoluteParam(param) || param < 0 || param > 3) return 0;
  if (!FOMState)
    return SweepStatus(CorrRange[param].get(), InterpCorrRange[param].get(), Sweep, -1, PathStatusMemo[param]);
  // With frequency offset only the source port's range is consulted, at that port's own
  // frequencies; the branch above uses the point frequency instead.
  const int port = param >= 2 ? 1 : 0;
  return SweepStatus(FOMCorrRange[port].get(), InterpFOMCorrRange[port].get(), Sweep, port, FOMStatusMemo[port]);
}

std::uint8_t TScanRange::GetRcvCorrStatus(int port) {
  if (!ValidPort(port)) return 0;
  return SweepStatus(RcvCorrRange[port].get(), InterpRcvCorrRange[port].get(), Sweep, port, RcvStatusMemo[port]);
}

std::uint8_t TScanRange::GetPowerCorrStatus(int port) const {
  if (!ValidPort(port) || !PowerCorrRange[port]) return 0;
  // Power correction has no separate interpolated copy here, so the status is read from the
  // installed range.
  return PowerCorrRange[port]->InterpolationStatus;
}

bool TScanRange::IsPortReflectionCorrected(bool port2) const {
  const TCorrRange* range = CorrRange[ReflectionPath(port2 ? 1 : 0)].get();
  return CorrectionEnabled && !FOMState && Monotone(range) && CorrectsReflection(range->Type);
}

bool TScanRange::IsPortExtensionActive(int port) const {
  if (!PortExtensionsEnabled || !ValidPort(port)) return false;
  // A delay of up to 1e-15 s counts as zero, but a loss alone is enough to make the extension
  // active.
  return std::fabs(Extension[port]) > 1e-15 || HasPortExtLoss(port);
}

bool TScanRange::HasPortExtLoss(int port) const {
  if (!ValidPort(port)) return false;
  // The loss at DC has no switch of its own, while the other two count only when enabled and not
  // zero.
  return !IsZeroValue(ExtLossAtDC[port]) || (ExtLoss1Enabled[port] && !IsZeroValue(ExtLoss1[port])) ||
         (ExtLoss2Enabled[port] && !IsZeroValue(ExtLoss2[port]));
}

TCorrRange* TScanRange::GetInterpolatedCorrRange(int sourcePort, int receivingPort) {
  CheckPort(sourcePort);
  CheckPort(receivingPort);
  return InterpCorr(CalPath(sourcePort, receivingPort));
}

TPowerCorrRange* TScanRange::GetPowerCorrRange(int port) const {
  CheckPort(port);
  return PowerCorrRange[port].get();
}

void TScanRange::GetCorrectionLabel(int sourcePort, int receivingPort, std::string& label, TMeasParam param) const {
  label.clear();
  const bool sParameter = !IsAbsoluteParam(param);
  if (sParameter) {
    if (FOMState) {
      if (HasFOMCorrection(sourcePort, receivingPort)) AppendWord(label, "SMC");
    } else if (HasPathCorrection(param)) {
      AppendWord(label, GetCalTypeLabel(CorrRange[param]->Type));
    }
  }
  if ((param == MeasParam::A || param == MeasParam::B) && ValidPort(receivingPort) && RcvCorrEnabled[receivingPort] &&
      Monotone(RcvCorrRange[receivingPort].get()))
    AppendWord(label, LangText("RC", "Кп"));
  // Power correction is shown for absolute parameters as well; the words after it are for
  // S-parameters only.
  if (IsPowerCorrected(sourcePort)) AppendWord(label, LangText("PC", "Км"));
  if (sParameter) {
    if (IsZConvApplied(sourcePort)) AppendWord(label, "Z0");
    if (IsDeembApplied(sourcePort)) AppendWord(label, LangText("Dmb", "Иск"));
    if (IsEmbApplied(sourcePort)) AppendWord(label, LangText("Emb", "Вст"));
    if (IsPortExtensionActive(sourcePort) || IsPortExtensionActive(receivingPort))
      AppendWord(label, LangText("Pxt", "УП"));
  }
}

// --- Setters ------------------------------------------------------------------------------

void TScanRange::SetCorrectionEnabled(bool value) {
  if ((CorrectionEnabled != 0) == value) return;
  CorrectionEnabled = value;
  NotifyProcessingChange();
}

bool TScanRange::GetPowerCorrEnabled(int port) const {
  CheckPort(port);
  return PowerCorrEnabled[port] != 0;
}

void TScanRange::SetPowerCorrEnabled(int port, bool value) {
  CheckPort(port);
  if ((PowerCorrEnabled[port] != 0) == value) return;
  PowerCorrEnabled[port] = value;
  // This goes through PowerChanged and leaves ProcessingOwed alone, unlike the receiver switch
  // below, whose change calls for correcting the stored readings again.
  PowerChanged(true);
}

bool TScanRange::GetRcvCorrEnabled(int port) const {
  CheckPort(port);
  return RcvCorrEnabled[port] != 0;
}

void TScanRange::SetRcvCorrEnabled(int port, bool value) {
  CheckPort(port);
  if ((RcvCorrEnabled[port] != 0) == value) return;
  RcvCorrEnabled[port] = value;
  NotifyProcessingChange();
}

void TScanRange::SetZConvEnabled(bool value) {
  if ((ZConvEnabled != 0) == value) return;
  ZConvEnabled = value;
  NotifyProcessingChange();
}

void TScanRange::SetZConvValue(int port, double ohm) {
  CheckPort(port);
  // NaN has to be refused before the clamp, which would let it through because its comparisons are
  // all false. Zero becomes 1e-6 and infinity 1e6.
  if (std::isnan(ohm)) return;
  ohm = std::clamp(ohm, MinZConv, MaxZConv);
  if (SameValue(ZConvValue[port], ohm)) return;
  ZConvValue[port] = ohm;
  NotifyProcessingChange();
}

void TScanRange::SetDeembEnabled(int port, bool value) {
  CheckPort(port);
  if (SetFixtureSwitch(DeembEnabled[port], DeembNetwork[port], value)) NotifyProcessingChange();
}

void TScanRange::SetEmbEnabled(int port, bool value) {
  CheckPort(port);
  if (SetFixtureSwitch(EmbEnabled[port], EmbNetwork[port], value)) NotifyProcessingChange();
}

void TScanRange::SetPortExtensionsEnabled(bool value) {
  if ((PortExtensionsEnabled != 0) == value) return;
  PortExtensionsEnabled = value;
  NotifyProcessingChange();
}

double TScanRange::GetPortExtension(int port) const {
  CheckPort(port);
  return Extension[port];
}

void TScanRange::SetPortExtension(int port, double seconds) {
  CheckPort(port);
  if (!std::isfinite(seconds) || SameValue(Extension[port], seconds)) return;
  Extension[port] = seconds;
  NotifyProcessingChange();
}

void TScanRange::SetExtSelectPort(int port) {
  // An index out of range is clamped here and not refused, so 5 selects port 1. The selection
  // alters no measured value, so no reprocessing is owed.
  port = std::clamp(port, 0, 1);
  if (ExtSelectPort == port) return;
  ExtSelectPort = port;
  NotifyChange(RangeChange::Setting);
}

void TScanRange::SetSelected(std::array<double, 2>& field, double value) {
  // The loss and frequency setters below have no port argument; they write to whichever port Sel()
  // gives at the time of the call.
  if (!std::isfinite(value) || SameValue(field[Sel()], value)) return;
  field[Sel()] = value;
  NotifyProcessingChange();
}

void TScanRange::SetSelected(std::array<std::uint8_t, 2>& field, bool value) {
  if ((field[Sel()] != 0) == value) return;
  field[Sel()] = value;
  NotifyProcessingChange();
}

void TScanRange::SetExtLoss1Enabled(bool value) { SetSelected(ExtLoss1Enabled, value); }
void TScanRange::SetExtLoss1(double db) { SetSelected(ExtLoss1, db); }
void TScanRange::SetExtFreq1(double hz) { SetSelected(ExtFreq1, hz); }
void TScanRange::SetExtLoss2Enabled(bool value) { SetSelected(ExtLoss2Enabled, value); }
void TScanRange::SetExtLoss2(double db) { SetSelected(ExtLoss2, db); }
void TScanRange::SetExtFreq2(double hz) { SetSelected(ExtFreq2, hz); }
void TScanRange::SetExtLossAtDC(double db) { SetSelected(ExtLossAtDC, db); }

// --- Installers ---------------------------------------------------------------------------

void TScanRange::FreeCorrPath(int path) {
  CorrRange[path].Reset();
  InterpCorrRange[path].Reset();
  PathStatusMemo[path] = {};
  // The table is shared by the four paths, so freeing one of them empties it for all.
  TwelveTermTable.clear();
}

void TScanRange::FreeCorrRangeGroup(int path) {
  // The old range's type decides how much goes, so it is read before anything is freed; the
  // pointer must not be used after that.
  const TCorrRange* old = CorrRange[path].get();
  if (old && old->Type == TCalType::FullTwoPort) {
    for (int k = 0; k < 4; ++k) FreeCorrPath(k);
  } else if (old && old->Type == TCalType::OnePathTwoPort) {
    // The transmission path uses the other port's terms too: both paths of the source go.
    const int source = SourcePortOfPath(path);
    FreeCorrPath(CalPath(source, 0));
    FreeCorrPath(CalPath(source, 1));
  } else {
    FreeCorrPath(path);
  }
}

void TScanRange::SetCorrRange(int path, TOwned<TCorrRange> range) {
  if (path < 0 || path > 3) RaiseCommandError(ExecutionError, "Execution error");
  if (!CorrRange[path] && !range) return;
  // Replacing one path of a full two-port set removes the other three. Installing a new set over
  // an old one still works: the first call clears all four slots, and the next ones find theirs
  // empty and leave the earlier new ranges in place.
  FreeCorrRangeGroup(path);
  CorrRange[path] = std::move(range);
  // A usable range switches correction on, but removing one does not switch it off. The field is
  // set directly, so the installation sends a single notification.
  if (Monotone(CorrRange[path].get())) CorrectionEnabled = 1;
  NotifyProcessingChange();
}

void TScanRange::SetFOMCorrRange(int port, TOwned<TFOMCorrRange> range) {
  CheckPort(port);
  if (!FOMCorrRange[port] && !range) return;
  // Replacing or removing either port's range drops the pair, since transmission needs both. An
  // empty slot is filled without touching the other port, so a new pair can be installed one port
  // after the other.
  if (FOMCorrRange[port]) {
    for (int k = 0; k < 2; ++k) {
      FOMCorrRange[k].Reset();
      InterpFOMCorrRange[k].Reset();
    }
  }
  InterpFOMCorrRange[port].Reset();
  FOMCorrRange[port] = std::move(range);
  FOMStatusMemo = {};
  if (Monotone(FOMCorrRange[port].get())) CorrectionEnabled = 1;
  NotifyProcessingChange();
}

void TScanRange::SetRcvCorrRange(int port, TOwned<TRcvCorrRange> range) {
  CheckPort(port);
  if (!RcvCorrRange[port] && !range) return;
  InterpRcvCorrRange[port].Reset();
  RcvCorrRange[port] = std::move(range);
  // Receiver ranges are independent of each other, so only this port's copy and memo are reset.
  RcvStatusMemo[port] = {};
  if (Monotone(RcvCorrRange[port].get())) RcvCorrEnabled[port] = 1;
  NotifyProcessingChange();
}

void TScanRange::SetPowerCorrRange(int port, TOwned<TPowerCorrRange> range) {
  CheckPort(port);
  if (!PowerCorrRange[port] && !range) return;
  PowerCorrRange[port] = std::move(range);
  // SetPowerCorrEnabled already calls PowerChanged when the switch goes on; the other branch
  // covers a switch already on, a removal and an unusable range. Each installation thus makes that
  // call once.
  if (Monotone(PowerCorrRange[port].get()) && !PowerCorrEnabled[port])
    SetPowerCorrEnabled(port, true);
  else
    PowerChanged(true);
}

void TScanRange::SetSinglePointMode(int port, int point) {
  // Asking again for the same port and point is no change and sends no notification.
  if (SinglePointMode && SinglePointPort == port && SinglePointIndex == point) return;
  SinglePointMode = 1;
  SinglePointPort = port;
  SinglePointIndex = point;
  NotifyChange(RangeChange::Setting);
}

void TScanRange::ClearSinglePointMode() {
  if (!SinglePointMode) return;
  SinglePointMode = 0;
  NotifyChange(RangeChange::Setting);
}

// --- Change processing --------------------------------------------------------------------

void TScanRange::DropCopies() {
  // Only derived data goes; the installed ranges stay, so the copies can be made again for the new
  // grid.
  for (auto& copy : InterpCorrRange) copy.Reset();
  TwelveTermTable.clear();
  for (auto& copy : InterpFOMCorrRange) copy.Reset();
  for (auto& copy : InterpRcvCorrRange) copy.Reset();
  for (auto& copy : DeembRange) copy.Reset();
  for (auto& copy : EmbRange) copy.Reset();
  PathStatusMemo = {};
  FOMStatusMemo = {};
  RcvStatusMemo = {};
}

void TScanRange::Changed(TRangeChangeFlags flags) {
  // Copies go first, because the pass computation and the reprocessing further down must not meet
  // data made for the old grid.
  if (flags & (RangeChange::Points | RangeChange::Powers)) DropCopies();
  if (flags & RangeChange::Points) CurrentData = {};
  // The old passes and modes are saved because ComputePasses overwrites them, and the comparison
  // afterwards shows whether the change affected processing.
  const std::array<std::uint32_t, 2> passes = PortPasses;
  const std::array<std::uint8_t, 4> modes{FullTwoPort, ZConvMode, DeembMode, EmbMode};
  ComputePasses();
  const bool moved = passes != PortPasses || modes != std::array<std::uint8_t, 4>{FullTwoPort, ZConvMode, DeembMode, EmbMode};
  // A port no longer swept: its readings grow old from now on, and no processing takes them.
  for (int port = 0; port < 2; ++port) {
    // Only a port going from some passes to none gets through: from {1, 1} to {1, 0}, Measured2 is
    // cleared at each point and Measured1 stays.
    if (passes[port] == 0 || PortPasses[port] != 0) continue;
    const auto bit = static_cast<std::uint8_t>(port == 0 ? TScanPoint::Measured1 : TScanPoint::Measured2);
    for (int i = 0; i < Count(); ++i) ScanPoint(i)->RawState &= static_cast<std::uint8_t>(~bit);
  }
  // A new point list holds nothing measured yet.
  if ((std::exchange(ProcessingOwed, false) || moved) && !(flags & RangeChange::Points)) ProcessStoredAgain();
  TRawScanRange::Changed(flags);
}

void TScanRange::NotifyProcessingChange() {
  // RangeChange::Setting alone, as sent for a port selection, does not ask for reprocessing; this
  // flag does. It has to be set before the notification that leads to Changed.
  ProcessingOwed = true;
  NotifyChange(RangeChange::Setting);
}

void TScanRange::ProcessStoredAgain() {
  // The frequency-offset passes make their values pass by pass; they are measured anew.
  if (FOMState || Count() == 0) return;
  const bool sParameters = (MeasureMask & Measure::SParameters) != 0;
  const bool receivers = (MeasureMask & Measure::Receivers) != 0;
  if (!sParameters && !receivers) return;
  for (int i = 0; i < Count(); ++i) {
    TScanPoint& p = *ScanPoint(i);
    if (receivers) {
      for (int port = 0; port < 2; ++port) {
        const std::uint8_t bit = port == 0 ? TScanPoint::Measured1 : TScanPoint::Measured2;
        // Absolute values are stored again only for a port that has a measured reading and is
        // still swept.
        if ((p.RawState & bit) && PortPasses[port] != 0) StoreAbsolutes(port, i);
      }
    }
    if (sParameters) ProcessPointAgain(p, i);
  }
  if (sParameters) {
    // Every point is listed, including those ProcessPointAgain left alone, so listeners refresh
    // the whole trace.
    for (auto* list : {&UpdatedS11, &UpdatedS21, &UpdatedS12, &UpdatedS22}) {
      list->clear();
      for (int i = 0; i < Count(); ++i) list->push_back(i);
    }
  }
  bool redraw = false;
  NotifyPointsUpdated(redraw);
  NotifySweepDone(redraw);
}

bool TScanRange::ProcessPointAgain(TScanPoint& p, int point) {
  constexpr std::uint8_t both = TScanPoint::Measured1 | TScanPoint::Measured2;
  // Values recalled from a state, or never measured, have no readings behind them: they
  // stay as they are, all alike.
  if ((p.RawState & both) == 0) return false;
  // Clears the column of one source port: S11 and S21 for port 0, S12 and S22 for port 1.
  auto notMeasured = [&p](int port) {
    (port == 0 ? p.S11 : p.S12) = TComplex();
    (port == 0 ? p.S21 : p.S22) = TComplex();
  };
  if (FullTwoPort) {
    // In this mode the two ports' readings are used together, so with only one of them measured
    // all four values are cleared.
    if ((p.RawState & both) != both) {
      notMeasured(0);
      notMeasured(1);
      return true;
    }
    // The port-1 readings the values were made of, where the next ones wait for their
    // port-2 reply; where none were kept, the two ports' readings are of two sweeps.
    const bool pending = (p.RawState & TScanPoint::Pending) != 0;
    if (pending && !(p.RawState & TScanPoint::Kept)) {
      notMeasured(0);
      notMeasured(1);
      return true;
    }
    // The kept port-1 readings are swapped in so that they are paired with the port-2 readings of
    // the same sweep.
    if (pending) {
      std::swap(p.RawS11, p.ProcessedRawS11);
      std::swap(p.RawS21, p.ProcessedRawS21);
    }
    // FullTwoPort can also be set by a fixture or impedance conversion without a full two-port
    // calibration; each port's column is then corrected by itself.
    if (IsFullTwoPortCal()) {
      CorrectFullTwoPort(p, point, p.RawS12, p.RawS22);
    } else {
      CorrectPoint(p, 0, point);
      CorrectPoint(p, 1, point);
    }
    // Undoes the first swap, so the newer port-1 readings are back in place for their port-2
    // reply. The two swaps have to stay paired.
    if (pending) {
      std::swap(p.RawS11, p.ProcessedRawS11);
      std::swap(p.RawS21, p.ProcessedRawS21);
    }
    // Called once, after both columns are corrected, whereas the loop below calls it for each
    // port. The last two arguments cover this one point.
    ApplyFixtures(1, point, point + 1);
    return true;
  }
  // Each port's column is its own reply's: the newest readings of a port are a whole
  // measurement of it.
  for (int port = 0; port < 2; ++port) {
    // Only bit 1, the pass made without frequency offset, counts here; a port without it keeps its
    // values.
    if ((PortPasses[port] & 1) == 0) continue;
    if (p.RawState & (port == 0 ? TScanPoint::Measured1 : TScanPoint::Measured2)) {
      CorrectPoint(p, port, point);
      ApplyFixtures(port, point, point + 1);
    } else {
      notMeasured(port);
    }
  }
  return true;
}

void TScanRange::ComputePasses() {
  // Everything is rebuilt from zero, so the result depends on the current settings alone. The
  // early return for frequency offset leaves all four modes at 0.
  PortPasses = {0, 0};
  ZConvMode = DeembMode = EmbMode = FullTwoPort = 0;
  const TMeasureMask m = MeasureMask;
  if (FOMState) {
    if (m & Measure::SParameters) {
      // Bit 2 is set for any S-parameter of the source port and bit 4 for its transmission only,
      // so a mask of 0x2 gives port 0 the value 6.
      if (m & 0x3) PortPasses[0] |= 2;
      if (m & 0xC) PortPasses[1] |= 2;
      if (m & 0x2) PortPasses[0] |= 4;
      if (m & 0x4) PortPasses[1] |= 4;
      // Corrected transmission also needs the receiving port's own reflection pass: a mask of 0x2
      // then gives {6, 2} instead of {6, 0}.
      if ((m & 0x2) && HasFOMCorrection(0, 1)) PortPasses[1] |= 2;
      if ((m & 0x4) && HasFOMCorrection(1, 0)) PortPasses[0] |= 2;
    }
    if (m & Measure::Receivers) {
      if (m & 0x30) PortPasses[0] |= 2;
      if (m & 0x280) PortPasses[1] |= 2;
      if (m & 0x100) PortPasses[0] |= 4;
      if (m & 0x40) PortPasses[1] |= 4;
    }
    return;
  }
  if (m & Measure::SParameters) {
    const int s = m & Measure::SParameters;
    const double z0 = GetSystemZ0();
    struct TPortFlags {
      bool F1, F2;
    };
    // Converting to the system impedance changes nothing, so a port already set to that value
    // raises no flag and costs no extra sweep.
    const TPortFlags ops[3] = {
        {ZConvEnabled && !SameValue(ZConvValue[0], z0), ZConvEnabled && !SameValue(ZConvValue[1], z0)},
        {FixtureApplies(DeembEnabled[0], DeembNetwork[0]), FixtureApplies(DeembEnabled[1], DeembNetwork[1])},
        {FixtureApplies(EmbEnabled[0], EmbNetwork[0]), FixtureApplies(EmbEnabled[1], EmbNetwork[1])},
    };
    // One port's operation on a one-port measurement of that port needs no other source.
    auto onlyFirst = [s](const TPortFlags& f) { return f.F1 && !f.F2 && s == Measure::S11; };
    auto onlySecond = [s](const TPortFlags& f) { return f.F2 && !f.F1 && s == Measure::S22; };
    // This must be settled over all three operations before any mode is assigned, because one that
    // needs both ports moves the others to mode 3 as well.
    bool full = IsFullTwoPortCal();
    for (const TPortFlags& f : ops)
      if ((f.F1 || f.F2) && !onlyFirst(f) && !onlySecond(f)) full = true;
    FullTwoPort = full;
    // Modes 1 and 2 treat one port alone, 3 treats both. With S11 only and de-embedding on port 0,
    // DeembMode is 1 and the passes are {1, 0}; embedding on port 1 as well makes both modes 3 and
    // the passes {1, 1}.
    std::uint8_t* modes[3] = {&ZConvMode, &DeembMode, &EmbMode};
    for (int k = 0; k < 3; ++k) {
      const TPortFlags& f = ops[k];
      if (!f.F1 && !f.F2)
        *modes[k] = 0;
      else if (onlyFirst(f) && !full)
        *modes[k] = 1;
      else if (onlySecond(f) && !full)
        *modes[k] = 2;
      else
        *modes[k] = 3;
    }
    // Both ports are swept even if the mask asks for one column, since the full correction uses
    // all four readings.
    if (full) PortPasses = {1, 1};
    if (s & 0x3) PortPasses[0] |= 1;
    if (s & 0xC) PortPasses[1] |= 1;
  }
  if (m & Measure::Receivers) {
    // One ordinary pass covers what takes two with frequency offset: 0x130 is 0x30 and 0x100
    // together, 0x2C0 is 0x280 and 0x40.
    if (m & 0x130) PortPasses[0] |= 1;
    if (m & 0x2C0) PortPasses[1] |= 1;
  }
}
