// The sweep set-up of a channel below SENSe: averaging, IF bandwidth, frequency range and
// point list, the segment table, points, sweep type and point delay, and the scanner's
// reference oscillator. Values pass to the range's setters unchanged: the range puts them
// on its grid, clamps them and rebuilds; nothing here waits for a sweep.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"

namespace {

constexpr const char* Average = "ISCPI_SENSe_AVERage";
constexpr const char* Bandwidth = "ISCPI_SENSe_BANDwidth";
constexpr const char* Frequency = "ISCPI_SENSe_FREQuency";
constexpr const char* Segment = "ISCPI_SENSe_SEGMent";
constexpr const char* Sweep = "ISCPI_SENSe_SWEep";
constexpr const char* SweepPoint = "ISCPI_SENSe_SWEep_POINt";
constexpr const char* Oscillator = "ISCPI_SENSe_ROSCillator";

constexpr std::int32_t MaxSegments = 201;
constexpr std::size_t HeaderSize = 7;

TScanner& ProgramScanner() {
  TScannerModule* module = ScannerModule.get();
  if (!module || !module->Scanner) Raise(CommandError::ExecutionError);
  return *module->Scanner;
}

// ---- Segment table ----------------------------------------------------------------------

Variant ReadSegmentTable(const TStimulusRange& range) {
  const int n = range.GetSegmentCount();
  std::vector<double> out{5,
                          0,
                          range.ListIFBW ? 1.0 : 0.0,
                          range.ListPower ? 1.0 : 0.0,
                          range.ListDelay ? 1.0 : 0.0,
                          0,
                          static_cast<double>(n)};
  for (int i = 0; i < n; ++i) {
    out.push_back(range.GetSegmentStart(i));
    out.push_back(range.GetSegmentStop(i));
    out.push_back(range.GetSegmentPoints(i));
    if (range.ListIFBW) out.push_back(range.GetSegmentIFBW(i));
    if (range.ListPower) out.push_back(range.GetSegmentPower(i));
    if (range.ListDelay) out.push_back(range.GetSegmentDelay(i));
  }
  return Variant(std::move(out));
}

// A flag of the header; a non-finite value is out of range rather than true.
bool HeaderFlag(const Variant& array, std::size_t i) {
  const Variant e = array.element(i);
  if (e.kind() == Variant::Kind::Double && !std::isfinite(e.asDouble())) Raise(CommandError::DataOutOfRange);
  return VariantToBool(e);
}

// The point counts the table will end up with, by the clamps the setters and the insertion
// apply while the table is rebuilt segment by segment: the first segment (alone then) at
// least 2, each later one at least 1 and at most what the earlier ones leave free. A
// segment that would find no free point at all cannot be added: the array is refused
// before the table is touched, so no later value is left without its segment.
void CheckPointBudget(const std::vector<std::int32_t>& requested) {
  const std::int64_t maxPoints = Device ? Device->MaxPoints : 0;
  std::int64_t used = 0;
  for (std::size_t i = 0; i < requested.size(); ++i) {
    const std::int64_t free = maxPoints - used;
    if (free <= 0) Raise(CommandError::InvalidSegmentData);
    const std::int64_t low = i == 0 ? 2 : 1;
    used += std::min<std::int64_t>(std::max<std::int64_t>(requested[i], low), free);
  }
}

void WriteSegmentTable(TStimulusRange& range, const Variant& array) {
  if (!array.isArray() || array.arraySize() < HeaderSize + 1) Raise(CommandError::InvalidSegmentData);
  const std::size_t size = array.arraySize();
  const bool centreAndSpan = HeaderFlag(array, 1);
  const bool ifbw = HeaderFlag(array, 2);
  const bool power = HeaderFlag(array, 3);
  const bool delay = HeaderFlag(array, 4);
  const bool sweepTimes = HeaderFlag(array, 5);

  // The columns take effect even when the rest of the array is refused.
  range.SetListIFBW(ifbw);
  range.SetListPower(power);
  range.SetListDelay(delay);
  const std::int64_t perSegment =
      3 + (range.ListIFBW ? 1 : 0) + (range.ListPower ? 1 : 0) + (range.ListDelay ? 1 : 0) + (sweepTimes ? 1 : 0);

  const std::int32_t n = VariantToInt(array.element(6));
  if (n < 1 || n > MaxSegments) Raise(CommandError::InvalidSegmentData);
  if (static_cast<std::int64_t>(size) != n * perSegment + static_cast<std::int64_t>(HeaderSize))
    Raise(CommandError::InvalidSegmentData);

  // Every value converted and checked before the table changes, so a refused array leaves
  // the segments as they were.
  std::vector<double> cells;
  cells.reserve(size - HeaderSize);
  for (std::size_t i = HeaderSize; i < size; ++i) {
    const Variant e = array.element(i);
    const double x = VariantToDouble(e);
    if (!std::isfinite(x)) Raise(CommandError::DataOutOfRange);
    cells.push_back(x);
  }
  const auto segments = static_cast<std::size_t>(n);
  const auto stride = static_cast<std::size_t>(perSegment);
  std::vector<std::int32_t> points(segments);
  for (std::size_t i = 0; i < segments; ++i) points[i] = VariantToInt(Variant(cells[i * stride + 2]));
  CheckPointBudget(points);

  // One rebuild and one report for the whole table.
  range.BeginUpdate();
  struct TEndUpdate {
    TStimulusRange& Range;
    ~TEndUpdate() { Range.EndUpdate(); }
  } endUpdate{range};

  while (range.GetSegmentCount() > 1) range.DeleteSegment(range.GetSegmentCount() - 1);
  for (std::size_t i = 0; i < segments; ++i) {
    const int index = static_cast<int>(i);
    if (index >= range.GetSegmentCount() && !range.InsertSegment(index - 1)) break;
    const double* c = &cells[i * stride];
    auto placeFrequencies = [&] {
      if (centreAndSpan) {
        range.SetSegmentCenter(index, c[0]);
        range.SetSegmentSpan(index, c[1]);
      } else {
        range.SetSegmentStart(index, c[0]);
        range.SetSegmentStop(index, c[1]);
      }
    };
    // A segment inserted after a one-point segment starts with one point, which pins its
    // stop to its start: once it has its own count, its frequencies are placed again.
    const bool pinned = range.GetSegmentPoints(index) == 1;
    placeFrequencies();
    range.SetSegmentPoints(index, points[i]);
    if (pinned && range.GetSegmentPoints(index) > 1) placeFrequencies();
    std::size_t next = 3;
    if (range.ListIFBW) range.SetSegmentIFBW(index, c[next++]);
    if (range.ListPower) range.SetSegmentPower(index, c[next++]);
    if (range.ListDelay) range.SetSegmentDelay(index, c[next++]);
  }
}

}  // namespace

void RangeRealMember(TMemberTable& table, const char* iface, const char* member,
                     std::function<double(TScanRange&)> get, void (TStimulusRange::*setter)(double)) {
  table.Get(iface, member, [get](const TNode& node, TArgs) { return Variant(get(NodeRange(node))); });
  table.Put(iface, member, [setter](const TNode& node, TArgs args) {
    (NodeRange(node).*setter)(ArgReal(args));
    return Variant();
  });
}

void RegisterSweepMembers(TMemberTable& table) {
  // ---- Averaging.
  // Cannot fail: a channel that cannot be resolved has no averaging to restart.
  table.Method(Average, "CLEar", [](const TNode& node, TArgs) {
    try {
      NodeRange(node).RestartAveraging();
    } catch (const ECommandError&) {
    }
    return Variant();
  });
  table.Get(Average, "COUNt", [](const TNode& node, TArgs) { return Variant(NodeRange(node).AverageFactor); });
  table.Put(Average, "COUNt", [](const TNode& node, TArgs args) {
    NodeRange(node).SetAverageFactor(ArgWhole(args));
    return Variant();
  });
  table.Get(Average, "STATe", [](const TNode& node, TArgs) { return Variant(NodeRange(node).AverageEnabled); });
  table.Put(Average, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetAverageEnabled(ArgFlag(args));
    return Variant();
  });

  // ---- IF bandwidth.
  RangeRealMember(table, Bandwidth, "RESolution", [](TScanRange& r) { return r.IFBW; }, &TStimulusRange::SetIFBW);

  // ---- Frequencies.
  RangeRealMember(table, Frequency, "CENTer", [](TScanRange& r) { return r.GetCenterFrequency(); },
             &TStimulusRange::SetCenterFrequency);
  RangeRealMember(table, Frequency, "CW", [](TScanRange& r) { return r.FixedFrequency; },
             &TStimulusRange::SetFixedFrequency);
  RangeRealMember(table, Frequency, "SPAN", [](TScanRange& r) { return r.GetFrequencySpan(); },
             &TStimulusRange::SetFrequencySpan);
  RangeRealMember(table, Frequency, "STARt", [](TScanRange& r) { return r.FrequencyStart; },
             &TStimulusRange::SetStartFrequency);
  RangeRealMember(table, Frequency, "STOP", [](TScanRange& r) { return r.FrequencyStop; },
             &TStimulusRange::SetStopFrequency);
  // The point list of the last rebuild, all segments' points in a segment sweep.
  table.Get(Frequency, "DATA", [](const TNode& node, TArgs) {
    const TScanRange& range = NodeRange(node);
    const int n = range.Count();
    std::vector<double> out(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = range.ScanPoint(i)->Frequency;
    return Variant(std::move(out));
  });

  // ---- Segment table.
  table.Get(Segment, "DATA", [](const TNode& node, TArgs) { return ReadSegmentTable(NodeRange(node)); });
  table.Put(Segment, "DATA", [](const TNode& node, TArgs args) {
    WriteSegmentTable(NodeRange(node), args[0]);
    return Variant();
  });

  // ---- Points, type and point delay.
  table.Get(Sweep, "POINts", [](const TNode& node, TArgs) { return Variant(NodeRange(node).Points); });
  table.Put(Sweep, "POINts", [](const TNode& node, TArgs args) {
    NodeRange(node).SetPoints(ArgWhole(args));
    return Variant();
  });
  table.Get(Sweep, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeRange(node).GetSweepTypeText()); });
  table.Put(Sweep, "TYPE", [](const TNode& node, TArgs args) {
    NodeRange(node).SetSweepTypeText(VariantToString(args[0]));
    return Variant();
  });
  RangeRealMember(table, SweepPoint, "TIME", [](TScanRange& r) { return r.Delay; }, &TStimulusRange::SetDelay);

  // ---- Reference oscillator: the scanner's, for every channel.
  table.Get(Oscillator, "SOURce",
            [](const TNode&, TArgs) { return Variant(ProgramScanner().GetReferenceSourceText()); });
  table.Put(Oscillator, "SOURce", [](const TNode&, TArgs args) {
    ProgramScanner().SetReferenceSourceText(VariantToString(args[0]));
    return Variant();
  });
}
