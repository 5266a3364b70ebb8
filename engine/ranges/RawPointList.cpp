// The point list of a raw scan range: synthesizer settings per point, powers and power
// codes, and the factory correction terms.

#include <algorithm>
#include <cmath>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/power/Synthez716.h"
#include "engine/ranges/RawScanRange.h"
#include "platform/BusyIndicator.h"

namespace {

// Each failed search widens the tolerance by a tenth, so tight settings are tried before loose
// ones. Widening tenfold takes about 25 tries.
constexpr double TolGrowth = 1.1;
// How close to a neighbour a tolerance may reach, as a share of the gap.
constexpr double GapShare = 0.49;
// The first point may go this far from the start when 5 ppm are not enough.
constexpr double MaxFirstPointTolerance = 1e6;  // Hz

bool Same(double a, double b) { return std::fabs(a - b) <= TRawScanRange::SameFrequency; }

}  // namespace

// An assigned SynthPlan wins over the module. Otherwise the range's own ModulePlan is bound to the
// module again on each call and returned. With neither the result is null, which the callers test
// for.
ISynthPlan* TRawScanRange::CurrentSynthPlan() {
  if (ISynthPlan* plan = SynthPlan.get()) return plan;
  if (TSynt716* synt = Synt716.get()) {
    ModulePlan.Bind(synt);
    return &ModulePlan;
  }
  return nullptr;
}

// Ends in NoTables rather than null, so the code that fills power codes and factory terms needs no
// check.
const IFactoryPower& TRawScanRange::CurrentFactoryPower() {
  if (const IFactoryPower* power = FactoryPower.get()) return *power;
  if (const TPowerModule* module = PowerModule.get()) {
    ModuleTerms.Bind(module);
    return ModuleTerms;
  }
  return NoTables;
}

// The list comes first because the later steps walk its points, and the power codes and factory
// terms are looked up at the port frequencies stored in them.
void TRawScanRange::BuildPoints() {
  TBusyScope busy;
  BuildPointList();
  UpdatePointPowers();
  UpdatePointIFBWs();
  UpdatePointDelays();
  UpdateSystemCalTerms();
}

// Each index adds exactly one point, placed or copied, so i - 1 is the previous point in the list
// as well as in the sweep.
void TRawScanRange::BuildPointList() {
  Clear();
  const int n = GetPointCount();
  if (n <= 0) return;
  ReservePoints(n);
  ISynthPlan* plan = CurrentSynthPlan();
  // Without a plan the accuracy is 0, so no search below starts and every later point is a copy of
  // the first.
  const double accuracy = plan ? plan->IFAccuracy() : 0.0;
  const double start = GetStartFrequency();
  const double stop = GetStopFrequency();

  // Repeated frequencies share the settings of the first point at that frequency.
  if (Same(start, stop)) {
    PlaceFirstPoint(start, true);
    while (Count() < n) DuplicatePoint(Count() - 1);
    return;
  }

  PlaceFirstPoint(start, false);
  double last = start;
  for (int i = 1; i < n; ++i) {
    const double f = GetPointFrequency(i);
    if (Same(f, stop)) {
      // The last source frequency never lies below the stop.
      const double tol = RelativeTolerance * stop;
      bool placed = false;
      for (double t = std::min(tol, accuracy); !placed && t > 0 && t <= tol; t *= TolGrowth)
        placed = PlacePoint(stop, 0, t);
      while (Count() < n) DuplicatePoint(Count() - 1);
      return;
    }
    if (Same(f, last)) {
      DuplicatePoint(i - 1);
      continue;
    }
    // Repeats of f are skipped to find the next different frequency; measured to a repeat, the gap
    // would be almost zero and leave no room above. At the last index j is i itself, so above
    // becomes 0 and only the lower side is searched.
    int j = i + 1;
    while (j < n - 1 && Same(GetPointFrequency(j), f)) ++j;
    j = std::min(j, n - 1);
    // With points 1 kHz apart at 1 GHz, 5 ppm would be 5 kHz, but the gap share limits each side
    // to 490 Hz. Being below half the gap, the ranges of two neighbours cannot overlap, which
    // keeps the source frequencies in order.
    const double below = std::min(RelativeTolerance * f, GapShare * (f - last));
    const double above = std::min(RelativeTolerance * f, GapShare * (GetPointFrequency(j) - f));
    bool placed = false;
    double t = std::min(0.1 * (below + above), accuracy);
    // A plan out of order (a damaged table) gives no room at all: the point is a copy.
    if (std::isfinite(t) && t > 0) {
      // Each side stops at its own limit while the other goes on widening, so a close neighbour on
      // one side does not shorten the search on the other.
      do {
        placed = PlacePoint(f, std::min(below, t), std::min(above, t));
        t *= TolGrowth;
      } while (!placed && (t < below || t < above));
    }
    // Only a placed point moves last. After a failure the next gap is still measured from the
    // frequency whose settings the list really holds.
    if (placed)
      last = f;
    else
      DuplicatePoint(i - 1);
  }
}

void TRawScanRange::PlaceFirstPoint(double start, bool bothSides) {
  ISynthPlan* plan = CurrentSynthPlan();
  const double tol = RelativeTolerance * start;
  // A start of 0 must not get in: t would stay 0 however often it is multiplied, and the widening
  // loop would never end.
  if (plan && tol > 0) {
    // The source frequency of the first point never lies above the start.
    for (double t = std::min(tol, plan->IFAccuracy()); t > 0 && t <= tol; t *= TolGrowth)
      if (PlacePoint(start, t, bothSides ? t : 0)) return;
    // Without a setting within 5 ppm the sweep would have no first point to copy from:
    // the tolerance widens further, to both sides.
    for (double t = tol * TolGrowth; t <= MaxFirstPointTolerance; t *= TolGrowth)
      if (PlacePoint(start, t, t)) return;
  }
  // No setting at all: the point at the start, with empty settings.
  TPortFrequencies ports{start, start};
  if (FOMState)
    for (int p = 0; p < 2; ++p) ports[p] = ClampFrequency(GetPortFrequency(p, start));
  // Some point must exist here, because BuildPointList fills up by copying until the count is
  // reached, and copying from an empty list adds nothing.
  CreatePoint(ports, start);
}

bool TRawScanRange::FindBlock(ISynthPlan& plan, TSynthBlock& block, double lo, double fSource) {
  if (!plan.FirstSourceSetting(block.Source, lo, fSource, fSource)) return false;
  for (int further = 0;; ++further) {
    const double fs = plan.GetRecordFrequency(block.Source);
    // The receiver target moves by the error of the source setting, which keeps their difference
    // constant. If the source comes out 100 Hz above fSource, the receiver setting is searched 100
    // Hz above lo.
    if (plan.FirstLoSetting(block.Lo, lo, fSource, fs - fSource + lo)) return true;
    // Up to 1003 source settings are tried, the first and 1002 further ones.
    if (further == MaxFurtherSourceSettings) return false;
    if (!plan.NextSourceSetting(block.Source, lo, fSource, fSource)) return false;
  }
}

bool TRawScanRange::PlacePoint(double f, double tolBelow, double tolAbove) {
  ISynthPlan* plan = CurrentSynthPlan();
  if (!plan) return false;
  // The plan holds the tolerance for the searches that follow, so it is set before the first
  // FindBlock and applies to the offset blocks too.
  plan->SetSourceTolerance(tolBelow, tolAbove);
  const double intermediate = Device->IFFrequency;
  TSynthBlock block;
  if (!FindBlock(*plan, block, f + intermediate, f)) return false;
  std::array<std::array<TSynthBlock, 2>, 2> offsetBlocks{{{block, block}, {block, block}}};
  TPortFrequencies ports{f, f};
  if (FOMState) {
    for (int p = 0; p < 2; ++p) ports[p] = ClampFrequency(GetPortFrequency(p, f));
    for (int p = 0; p < 2; ++p)
      for (int r = 0; r < 2; ++r)
        if (!FindBlock(*plan, offsetBlocks[p][r], ports[r] + intermediate, ports[p])) return false;
  }
  // Reached only when every search succeeded. A failed try leaves the list unchanged, and the
  // caller can repeat it with a wider tolerance.
  TRawScanPoint* point = CreatePoint(ports, f);
  point->SynthBlock = block;
  point->FOMSynthBlock = offsetBlocks;
  return true;
}

void TRawScanRange::DuplicatePoint(int index) {
  const TRawScanPoint* source = RawPoint(index);
  if (!source) return;
  // Powers, power codes and factory terms are not copied; the later steps of BuildPoints fill
  // them.
  TRawScanPoint* point = CreatePoint(source->PortFrequency, source->Frequency);
  point->SynthBlock = source->SynthBlock;
  point->FOMSynthBlock = source->FOMSynthBlock;
}

// --- Powers and factory terms -----------------------------------------------------------

void TRawScanRange::UpdatePointPowers() {
  // The codes are worked out from each point's Power, so the base class goes first.
  TStimulusRange::UpdatePointPowers();
  UpdateAllPowerCodes();
}

void TRawScanRange::UpdateAllPowerCodes() {
  ClearPowerCorrectionStatus();
  for (int i = 0; i < Count(); ++i) UpdatePointPowerCodes(i);
}

void TRawScanRange::UpdatePointPowerCodes(int point) {
  TRawScanPoint* p = RawPoint(point);
  if (!p) return;
  const IFactoryPower& power = CurrentFactoryPower();
  for (int port = 0; port < 2; ++port)
    p->PowerCode[port] = power.GetPowerCode(port, p->PortFrequency[port], GetPortPointPower(port, point));
}

void TRawScanRange::UpdatePowerCodes() {
  UpdateAllPowerCodes();
  NotifyChange(RangeChange::Powers);
}

// An invalid point or port gives 0, which is also an ordinary level in dBm. A slope of 0.5 dB/GHz
// adds 1 dB at 2 GHz, and in offset mode each port uses its own frequency for it.
double TRawScanRange::GetPortPointPower(int port, int point) {
  const TRawScanPoint* p = RawPoint(point);
  if (!p || !ValidPort(port)) return 0;
  double dbm = p->Power;
  if (PowerSlopeEnable) {
    const double f = FOMState ? p->PortFrequency[port] : p->Frequency;
    dbm += PowerSlope * f * 1e-9;
  }
  return dbm + GetPowerCorrection(port, point);
}

void TRawScanRange::UpdateSystemCalTerms() {
  const IFactoryPower& power = CurrentFactoryPower();
  for (int i = 0; i < Count(); ++i) {
    TRawScanPoint* p = RawPoint(i);
    if (!p) continue;
    const double f1 = p->PortFrequency[0];
    const double f2 = p->PortFrequency[1];
    power.GetSystemTerms(0, f1, p->SysTracking[0], p->SysDirectivity[0], p->SysSourceMatch[0]);
    power.GetSystemTerms(1, f2, p->SysTracking[1], p->SysDirectivity[1], p->SysSourceMatch[1]);
    power.GetSystemTransmission(0, f2, p->SysTransmission[0]);
    power.GetSystemTransmission(1, f1, p->SysTransmission[1]);
    p->RcvFactorR1 = power.GetReceiverFactor(0, f1);
    p->RcvFactorR2 = power.GetReceiverFactor(1, f2);
    // Receiver A sits at port 1 and hears source port 2, hence index 1 with f1, the same pairing
    // as SysTransmission[1]. B mirrors it.
    p->RcvFactorA = power.GetReceiverTransmissionFactor(1, f1);
    p->RcvFactorB = power.GetReceiverTransmissionFactor(0, f2);
  }
  // Indexed like the point list, so the size must follow Count(). The loop below needs the terms
  // just stored above.
  SysTransmissionDivisors.resize(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    const TRawScanPoint* p = RawPoint(i);
    if (!p) continue;
    for (int port = 0; port < 2; ++port)
      SysTransmissionDivisors[static_cast<std::size_t>(i)][static_cast<std::size_t>(port)] =
          TDivisor(p->SysTransmission[static_cast<std::size_t>(port)]);
  }
}
