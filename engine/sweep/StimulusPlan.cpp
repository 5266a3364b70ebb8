// The point plan, the X axis and the sweep-type texts of a stimulus range.

#include <cmath>
#include <string_view>

#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/sweep/StimulusRange.h"
#include "engine/sweep/SweepGrid.h"

namespace {

// The texts of one sweep type: the keyword is used for commands in both directions, the other two
// for labels in the interface language.
struct TSweepTypeTexts {
  const char* Keyword;
  const char* English;
  const char* Russian;
};

// The position of a row is the numeric value of its TSweepType. Lookups cast in both directions,
// so the rows must keep the order of the enumeration.
constexpr TSweepTypeTexts SweepTypeTexts[] = {
    {"LIN", "Lin", "Лин"},
    {"LOG", "Log", "Лог"},
    {"SEGM", "Segm", "Сегм"},
    {"POW", "Pow", "Мощн"},
};

// Returns null for a value beyond the table, which both text getters turn into an empty string.
const TSweepTypeTexts* TextsOf(TSweepType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(SweepTypeTexts) ? &SweepTypeTexts[index] : nullptr;
}

// The listed value of the segment holding plan point i, or `plain` past the last segment.
double SegmentValueAt(const TSegmentTable& segments, double (TSegmentTable::*column)(int) const, int i,
                      double plain) {
  // Locate insists on an offset, but a listed value holds for the whole segment, so it is dropped.
  int offset = 0;
  const int segment = segments.Locate(i, offset);
  return segment < 0 ? plain : (segments.*column)(segment);
}

}  // namespace

// --- Sweep type texts --------------------------------------------------------------------

void TStimulusRange::SetSweepTypeText(const std::string& text) {
  for (std::size_t i = 0; i < std::size(SweepTypeTexts); ++i) {
    // Only the beginning has to match, so a longer word such as "linear" selects LIN as well.
    if (StartsWithIgnoringCase(text, SweepTypeTexts[i].Keyword))
      return SetSweepType(static_cast<TSweepType>(i));
  }
  RaiseCommandError(206, "Invalid sweep type specifier");
}

std::string TStimulusRange::GetSweepTypeText() const {
  const TSweepTypeTexts* texts = TextsOf(SweepType);
  return texts ? texts->Keyword : "";
}

std::string TStimulusRange::GetSweepTypeLabel(TSweepType type) {
  const TSweepTypeTexts* texts = TextsOf(type);
  return texts ? LangText(texts->English, texts->Russian) : "";
}

// --- Limits ------------------------------------------------------------------------------

double TStimulusRange::ClampFrequency(double hz) const {
  // The upper limit is the range's own GetMaxFrequency, which can lie above the device's when the
  // power module is calibrated further.
  return ClampTo(hz, Device->MinFrequency, GetMaxFrequency());
}

bool TStimulusRange::IsFrequencyInRange(double hz) const {
  return hz >= Device->MinFrequency && hz <= GetMaxFrequency();
}

bool TStimulusRange::IsLinearFrequencySweep() const {
  // A sweep with equal start and stop does not count, so a true result also promises a nonzero
  // span.
  return SweepType == TSweepType::Linear && FrequencyStop - FrequencyStart != 0;
}

// --- Point plan --------------------------------------------------------------------------

int TStimulusRange::GetPointCount() const {
  // A segment sweep takes its count from the table; Points keeps its value for the other sweep
  // types meanwhile.
  return IsSegmentSweep() ? GetTotalSegmentPoints() : Points;
}

double TStimulusRange::GetPointFrequency(int i) const {
  switch (SweepType) {
    case TSweepType::Linear:
      // Both ends are included: from 1 to 2 GHz with 11 points, point 3 lies at 1.3 GHz. The
      // division needs at least 2 points, and SetPoints raises smaller requests to 2.
      return FrequencyStart + i * (FrequencyStop - FrequencyStart) / (Points - 1);
    case TSweepType::Log: {
      // The exponent grows evenly, so neighbouring points keep a constant ratio. From 1 MHz to 1
      // GHz with 4 points the full exponent is 3, point 1 has exponent 1 and lies at 10 MHz. The
      // start must be above zero for the ratio to make sense.
      const double e = std::log10(FrequencyStop / FrequencyStart) * i / (Points - 1);
      double factor;
      // Exponents at the edge of the double range are cut off here, so the power neither overflows
      // to infinity nor enters the subnormal range.
      if (e < -308) factor = 0;
      else if (e >= 308) factor = 1e308;
      else factor = std::pow(10.0, e);
      return factor * FrequencyStart;
    }
    case TSweepType::Segment: {
      int offset = 0;
      const int segment = Segments.Locate(i, offset);
      // An index past the last segment still gets a usable frequency instead of a read outside the
      // table.
      if (segment < 0) return FixedFrequency;
      const int n = Segments.Points(segment);
      const double start = Segments.Start(segment);
      // A single point sits at the segment's start; the formula below would divide by zero.
      if (n == 1) return start;
      // The offset counts within the segment: from 100 to 200 Hz with 3 points, offset 1 gives 150
      // Hz.
      return start + offset * (Segments.Stop(segment) - start) / (n - 1);
    }
    case TSweepType::Power:
      return FixedFrequency;
  }
  return 0;
}

double TStimulusRange::GetPointPower(int i) const {
  // A power sweep steps evenly from start to stop, both included, and needs at least 2 points like
  // the linear frequency plan.
  if (IsPowerSweep()) return PowerStart + i * (PowerStop - PowerStart) / (Points - 1);
  // The table's powers count only while ListPower is on; otherwise every segment uses the fixed
  // power.
  if (IsSegmentSweep() && ListPower) return SegmentValueAt(Segments, &TSegmentTable::Power, i, FixedPower);
  return FixedPower;
}

double TStimulusRange::GetPointIFBW(int i) const {
  // Same rule as for the power: the listed bandwidth needs both a segment sweep and its switch,
  // and the common one serves in every other case.
  if (IsSegmentSweep() && ListIFBW) return SegmentValueAt(Segments, &TSegmentTable::IFBW, i, IFBW);
  return IFBW;
}

double TStimulusRange::GetPointDelay(int i) const {
  if (IsSegmentSweep() && ListDelay) return SegmentValueAt(Segments, &TSegmentTable::Delay, i, Delay);
  return Delay;
}

double TStimulusRange::GetStartFrequency() const {
  switch (SweepType) {
    case TSweepType::Linear:
    case TSweepType::Log: return FrequencyStart;
    // Row 0 can be read without a check because the table never becomes empty.
    case TSweepType::Segment: return Segments.Start(0);
    case TSweepType::Power: return FixedFrequency;
  }
  return 0;
}

double TStimulusRange::GetStopFrequency() const {
  switch (SweepType) {
    case TSweepType::Linear:
    case TSweepType::Log: return FrequencyStop;
    // The stop of the last row in sweep order, not a maximum searched over the rows.
    case TSweepType::Segment: return Segments.Stop(Segments.Count() - 1);
    case TSweepType::Power: return FixedFrequency;
  }
  return 0;
}

// --- X axis ------------------------------------------------------------------------------

double TStimulusRange::GetAxisMinLimit() const {
  switch (SweepType) {
    case TSweepType::Linear:
    case TSweepType::Log:
    case TSweepType::Segment: return Device->MinFrequency;
    // The axis carries dBm in a power sweep, so its limits come from the device's power range
    // instead of its frequencies.
    case TSweepType::Power: return Device->GetMinPower();
  }
  return 0;
}

double TStimulusRange::GetAxisMaxLimit() const {
  switch (SweepType) {
    case TSweepType::Linear:
    case TSweepType::Log:
    case TSweepType::Segment: return GetMaxFrequency();
    case TSweepType::Power: return Device->MaxPower;
  }
  return 0;
}

// The frequency sweeps' axis ends are their start and stop frequencies.
double TStimulusRange::GetAxisStart() const { return IsPowerSweep() ? PowerStart : GetStartFrequency(); }

double TStimulusRange::GetAxisStop() const { return IsPowerSweep() ? PowerStop : GetStopFrequency(); }

// The unit of x follows the sweep type: Hz in a frequency sweep, dBm in a power sweep. Any other
// type leaves the range untouched. Rounding, clamping and the change notice are left to the setter
// that is called.
void TStimulusRange::SetAxisStart(double x) {
  if (IsFrequencySweep()) SetStartFrequency(x);
  else if (IsPowerSweep()) SetPowerStart(x);
}

void TStimulusRange::SetAxisStop(double x) {
  if (IsFrequencySweep()) SetStopFrequency(x);
  else if (IsPowerSweep()) SetPowerStop(x);
}

void TStimulusRange::SetAxisCenter(double x) {
  if (IsFrequencySweep()) SetCenterFrequency(x);
  else if (IsPowerSweep()) SetPowerCenter(x);
}

// The span is a difference, in Hz or dB, and the setter may move the center to fit it between the
// limits.
void TStimulusRange::SetAxisSpan(double x) {
  if (IsFrequencySweep()) SetFrequencySpan(x);
  else if (IsPowerSweep()) SetPowerSpan(x);
}

std::string TStimulusRange::GetAxisUnitText() const {
  return IsPowerSweep() ? LangText("dBm", "дБм") : LangText("Hz", "Гц");
}
