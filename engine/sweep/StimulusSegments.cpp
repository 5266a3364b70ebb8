// The segment table of a stimulus range: limits, editing and its keys in ini text.

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/FastIni.h"
#include "core/IniTableWalk.h"
#include "core/NumberText.h"
#include "engine/link/Device.h"
#include "engine/sweep/StimulusRange.h"
#include "engine/sweep/SweepGrid.h"

namespace {

constexpr double MaxSegmentDelay = 0.3;  // s

// The keys every segment writes, in its order; power, IF bandwidth and delay only when
// not the default.
constexpr std::string_view SegmentKeys[] = {"SegmentPoints", "SegmentStart", "SegmentStop"};
enum : std::size_t { PointsKey, StartKey, StopKey };

}  // namespace

// --- Limits ------------------------------------------------------------------------------

int TStimulusRange::GetMinSegmentPoints() const { return Segments.Count() == 1 ? 2 : 1; }

int TStimulusRange::GetMaxSegmentPoints(int i) const {
  if (!Segments.Contains(i)) return 0;
  return Device->MaxPoints - (Segments.TotalPoints() - Segments.Points(i));
}

double TStimulusRange::GetSegmentMinFrequency(int i) const {
  if (!Segments.Contains(i)) return 0;
  return i == 0 ? Device->MinFrequency : Segments.Stop(i - 1);
}

double TStimulusRange::GetSegmentMaxFrequency(int i) const {
  if (!Segments.Contains(i)) return 0;
  return i == Segments.Count() - 1 ? GetMaxFrequency() : Segments.Start(i + 1);
}

bool TStimulusRange::IsDefaultSegmentTable() const { return Segments.IsOnly(DefaultSegment()); }

// --- Setters -----------------------------------------------------------------------------

void TStimulusRange::SetSegmentPoints(int i, int points) {
  if (!Segments.Contains(i)) return;
  const int value = std::min(std::max(points, GetMinSegmentPoints()), GetMaxSegmentPoints(i));
  if (value == Segments.Points(i)) return;
  Segments.SetPoints(i, value);
  if (value == 1) Segments.SetStop(i, Segments.Start(i));
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::SetSegmentStart(int i, double hz) {
  if (!Segments.Contains(i) || !std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), GetSegmentMinFrequency(i), GetSegmentMaxFrequency(i));
  if (std::fabs(Segments.Start(i) - value) <= 0.5) return;
  Segments.SetStart(i, value);
  Segments.SetStop(i, Segments.Points(i) == 1 ? value : std::max(Segments.Stop(i), value));
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::SetSegmentStop(int i, double hz) {
  if (!Segments.Contains(i) || !std::isfinite(hz)) return;
  const double value = ClampTo(RoundToGrid(hz, 1), GetSegmentMinFrequency(i), GetSegmentMaxFrequency(i));
  if (std::fabs(Segments.Stop(i) - value) <= 0.5) return;
  Segments.SetStop(i, value);
  Segments.SetStart(i, Segments.Points(i) == 1 ? value : std::min(Segments.Start(i), value));
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::PlaceSegment(int i, double center, double span) {
  Segments.SetStart(i, RoundToGrid(center - span / 2, 1));
  Segments.SetStop(i, RoundToGrid(center + span / 2, 1));
}

void TStimulusRange::SetSegmentCenter(int i, double hz) {
  if (!Segments.Contains(i) || !std::isfinite(hz)) return;
  const double lo = GetSegmentMinFrequency(i);
  const double hi = GetSegmentMaxFrequency(i);
  const double center = ClampTo(RoundToGrid(hz, 2), lo, hi);
  if (std::fabs(GetSegmentCenter(i) - center) <= 0.25) return;
  // Limits that cross (a table from a wider instrument) must not give a negative span.
  double span = std::max(0.0, std::min({GetSegmentSpan(i), 2 * (center - lo), 2 * (hi - center)}));
  if (Segments.Points(i) == 1) span = 0;
  PlaceSegment(i, center, span);
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::SetSegmentSpan(int i, double hz) {
  if (!Segments.Contains(i) || !std::isfinite(hz)) return;
  const double lo = GetSegmentMinFrequency(i);
  const double hi = GetSegmentMaxFrequency(i);
  double span = ClampTo(RoundToGrid(hz, 1), 0, std::max(0.0, hi - lo));
  if (Segments.Points(i) == 1) span = 0;
  if (std::fabs(GetSegmentSpan(i) - span) <= 0.5) return;
  const double center = ClampTo(GetSegmentCenter(i), lo + span / 2, hi - span / 2);
  PlaceSegment(i, center, span);
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::SetSegmentPower(int i, double dbm) {
  if (!Segments.Contains(i) || !std::isfinite(dbm)) return;
  const double value = ClampTo(RoundToGrid(dbm, 20), Device->GetMinPower(), Device->MaxPower);
  if (Segments.Power(i) == value) return;
  Segments.SetPower(i, value);
  PowerChanged(IsSegmentSweep() && ListPower);
}

void TStimulusRange::SetSegmentIFBW(int i, double hz) {
  if (!Segments.Contains(i) || !std::isfinite(hz)) return;
  // A bandwidth of zero or below has no nice value; it means the narrowest one.
  const double value =
      hz > 0 ? ClampTo(RoundToNiceValue(hz), Device->MinIFBW, Device->MaxIFBW) : Device->MinIFBW;
  if (Segments.IFBW(i) == value) return;
  Segments.SetIFBW(i, value);
  IFBWChanged(IsSegmentSweep() && ListIFBW);
}

void TStimulusRange::SetSegmentDelay(int i, double s) {
  if (!Segments.Contains(i) || !std::isfinite(s)) return;
  const double value = ClampTo(RoundToGrid(s, 200000), 0, MaxSegmentDelay);
  if (Segments.Delay(i) == value) return;
  Segments.SetDelay(i, value);
  DelayChanged(IsSegmentSweep() && ListDelay);
}

void TStimulusRange::SetListPower(bool value) {
  if (ListPower == value) return;
  ListPower = value;
  PowerChanged(IsSegmentSweep());
}

void TStimulusRange::SetListIFBW(bool value) {
  if (ListIFBW == value) return;
  ListIFBW = value;
  IFBWChanged(IsSegmentSweep());
}

void TStimulusRange::SetListDelay(bool value) {
  if (ListDelay == value) return;
  ListDelay = value;
  DelayChanged(IsSegmentSweep());
}

void TStimulusRange::SetSegmCenterPriority(bool value) {
  if (SegmCenterPriority == value) return;
  SegmCenterPriority = value;
  NotifyChange(RangeChange::Setting);
}

// --- Editing the list --------------------------------------------------------------------

bool TStimulusRange::InsertSegment(int i) {
  if (!Segments.Contains(i)) return false;
  const int points = std::min(Segments.Points(i), Device->MaxPoints - Segments.TotalPoints());
  if (points <= 0) return false;
  TSegmentRow row = Segments.Row(i);
  row.Points = points;
  row.Start = row.Stop;
  Segments.Insert(i + 1, row);
  FrequencyChanged(IsSegmentSweep());
  return true;
}

void TStimulusRange::DeleteSegment(int i) {
  if (!Segments.Contains(i) || Segments.Count() == 1) return;
  Segments.Erase(i);
  if (Segments.Count() == 1 && Segments.Points(0) < 2) Segments.SetPoints(0, 2);
  FrequencyChanged(IsSegmentSweep());
}

void TStimulusRange::ResetSegmentTable() { Segments.Reset(DefaultSegment()); }

// --- Persistence -------------------------------------------------------------------------

void TStimulusRange::SaveSegmentsToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, "ListPower", ListPower, false);
  WriteBoolIfNotDefault(ini, section, "ListIFBW", ListIFBW, false);
  WriteBoolIfNotDefault(ini, section, "ListDelay", ListDelay, false);
  WriteBoolIfNotDefault(ini, section, "SegmCenterPriority", SegmCenterPriority, false);
  if (IsDefaultSegmentTable()) return;
  ini->WriteInteger(section, "SegmentCount", Segments.Count());
  for (int i = 0; i < Segments.Count(); ++i) {
    ini->WriteInteger(section, IndexedKey("SegmentPoints", i), Segments.Points(i));
    ini->WriteFloat(section, IndexedKey("SegmentStart", i), Segments.Start(i));
    ini->WriteFloat(section, IndexedKey("SegmentStop", i), Segments.Stop(i));
    WriteFloatIfNotDefault(ini, section, IndexedKey("SegmentPower", i), Segments.Power(i), Device->DefaultPower);
    WriteFloatIfNotDefault(ini, section, IndexedKey("SegmentIFBW", i), Segments.IFBW(i), Device->DefaultIFBW);
    WriteFloatIfNotDefault(ini, section, IndexedKey("SegmentDelay", i), Segments.Delay(i), 0.0);
  }
}

void TStimulusRange::LoadSegmentsFromIni(TCustomIniFile* ini, const std::string& section) {
  ReadSegments(*ini, section, nullptr);
}

void TStimulusRange::ReadSegments(const TCustomIniFile& ini, const std::string& section, const std::string* whole) {
  // A file taken only whole is judged before anything changes, by one walk and, for
  // segments out of the writer's order, one lookup per key every segment writes; the
  // values found so are read from there, not looked up again.
  std::vector<std::string_view> written;
  int count = 0;
  if (whole) {
    const TIndexedRowsScan scan = ScanIndexedRows(ini, section, "SegmentCount", SegmentKeys);
    count = WholeTableCount(scan, "SegmentCount", TCountLine::WithRows, INT_MAX, *whole);
    written.resize(static_cast<std::size_t>(count) * std::size(SegmentKeys));
    ReadIndexedRows(
        ini, section, SegmentKeys, scan, count,
        [&written](int i, int k, std::string_view value) {
          written[static_cast<std::size_t>(i) * std::size(SegmentKeys) + static_cast<std::size_t>(k)] = value;
        },
        [&](int, int) { RefuseMissingRows(*whole, count); });
  } else {
    count = ini.ReadInteger(section, "SegmentCount", 0);
  }
  // Column k of segment i as a number: from the values found, or looked up.
  const auto readInteger = [&](int i, std::size_t k, int defaultValue) {
    if (whole) return IniIntegerValue(written[static_cast<std::size_t>(i) * std::size(SegmentKeys) + k], defaultValue);
    return ini.ReadInteger(section, IndexedKey(std::string(SegmentKeys[k]), i), defaultValue);
  };
  const auto readFloat = [&](int i, std::size_t k, double defaultValue) {
    if (whole) return IniFloatValue(written[static_cast<std::size_t>(i) * std::size(SegmentKeys) + k], defaultValue);
    return ini.ReadFloat(section, IndexedKey(std::string(SegmentKeys[k]), i), defaultValue);
  };
  BeginUpdate();
  SetListPower(ini.ReadBool(section, "ListPower", false));
  SetListIFBW(ini.ReadBool(section, "ListIFBW", false));
  SetListDelay(ini.ReadBool(section, "ListDelay", false));
  SetSegmCenterPriority(ini.ReadBool(section, "SegmCenterPriority", false));
  // The reset notifies nothing by itself. When it changed the table, the points must be
  // rebuilt even if every value read afterwards equals the reset table's.
  if (!IsDefaultSegmentTable()) {
    ResetSegmentTable();
    FrequencyChanged(IsSegmentSweep());
  }
  for (int i = 0; i < count; ++i) {
    // Each new segment takes as many points as are still free: a table larger than the
    // instrument allows loses its later segments.
    if (i >= Segments.Count() && !InsertSegment(Segments.Count() - 1)) break;
    // Segment 0 was held at two points or more while it was alone.
    if (i == 1) SetSegmentPoints(0, readInteger(0, PointsKey, Segments.Points(0)));
    SetSegmentStart(i, readFloat(i, StartKey, Segments.Start(i)));
    SetSegmentStop(i, readFloat(i, StopKey, Segments.Stop(i)));
    SetSegmentPoints(i, readInteger(i, PointsKey, Segments.Points(i)));
    SetSegmentPower(i, ini.ReadFloat(section, IndexedKey("SegmentPower", i), Device->DefaultPower));
    SetSegmentIFBW(i, ini.ReadFloat(section, IndexedKey("SegmentIFBW", i), Device->DefaultIFBW));
    SetSegmentDelay(i, ini.ReadFloat(section, IndexedKey("SegmentDelay", i), 0.0));
  }
  EndUpdate();
}

void TStimulusRange::SaveSegmentTableToFile(const std::string& fileName) const {
  // The replacement open starts empty and replaces the whole file; a table that writes
  // nothing (the default one) is an empty file, which a load by name takes back.
  TFastIni ini(fileName, TIniOpen::ReplaceEvenEmpty);
  SaveSegmentsToIni(&ini, SegmentFileSection);
  ini.UpdateFile();
}

void TStimulusRange::LoadSegmentTableFromFile(const std::string& fileName) {
  TFastIni ini(fileName, TIniOpen::Load, MaxSegmentTableFileBytes);
  LoadSegmentsFromIni(&ini, SegmentFileSection);
}

void TStimulusRange::LoadSegmentTableFromNamedFile(const std::string& fileName) {
  const std::unique_ptr<TFastIni> ini = LoadNamedFile(fileName, MaxSegmentTableFileBytes, SegmentFileSection, TNamedEmpty::IsEmptyTable);
  ReadSegments(*ini, SegmentFileSection, &fileName);
}
