#include "calibration/LossCompen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "core/IniTableWalk.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "engine/link/Device.h"

namespace {

// Without a device module (a model driven on its own) there is no range to clamp to.
double MinimumFrequency() { return Device ? Device->MinFrequency : 0.0; }

// The keys of a point, in the order each point writes them.
constexpr std::string_view PointKeys[] = {"Frequency", "Loss"};

double ClampToDevice(double hz) {
  if (!Device) return hz;
  return std::clamp(hz, Device->MinFrequency, Device->GetMaxFrequency());
}

}  // namespace

void TLossCompen::Changed() {
  Changes.Count();
  if (OnChange) OnChange(this);
}

void TLossCompen::Clear() {
  FFrequency.clear();
  FLoss.clear();
  Changes.Count();
}

void TLossCompen::ClearTable() {
  Clear();
  Changed();
}

double TLossCompen::GetFrequency(int i) const { return IsPoint(i) ? FFrequency[i] : 0.0; }

double TLossCompen::GetLoss(int i) const { return IsPoint(i) ? FLoss[i] : 0.0; }

void TLossCompen::SetFrequency(int i, double hz) {
  if (!IsPoint(i) || !std::isfinite(hz)) return;
  hz = RoundToDigits(6, ClampToDevice(hz));
  if (SameValue(hz, FFrequency[i])) return;
  FFrequency[i] = hz;
  Changed();
}

void TLossCompen::SetLoss(int i, double db) {
  if (!IsPoint(i) || !std::isfinite(db)) return;
  if (SameValue(db, FLoss[i])) return;
  FLoss[i] = db;
  Changed();
}

void TLossCompen::SetEnabled(bool enabled) {
  if (enabled == Enabled) return;
  Enabled = enabled;
  Changed();
}

std::string TLossCompen::FullText() {
  return LangText("The loss table holds ", "В таблице потерь ") + std::to_string(MaxStoredCount) +
         LangText(" points, the most it can hold", " точек, больше она не вмещает");
}

bool TLossCompen::InsertPoint(int i) {
  if (Count() >= MaxStoredCount) return false;
  if (IsEmpty()) {
    FFrequency.push_back(MinimumFrequency());
    FLoss.push_back(0.0);
  } else {
    i = std::clamp(i, 0, Count() - 1);
    FFrequency.insert(FFrequency.begin() + i + 1, FFrequency[i]);
    FLoss.insert(FLoss.begin() + i + 1, 0.0);
  }
  Changed();
  return true;
}

void TLossCompen::DeletePoint(int i) {
  if (!IsPoint(i)) return;
  FFrequency.erase(FFrequency.begin() + i);
  FLoss.erase(FLoss.begin() + i);
  Changed();
}

void TLossCompen::SaveTable(TCustomIniFile* ini, const std::string& section) const {
  if (IsEmpty()) return;
  ini->WriteInteger(section, "Count", Count());
  for (int i = 0; i < Count(); ++i) {
    ini->WriteFloat(section, IndexedKey("Frequency", i), FFrequency[i]);
    ini->WriteFloat(section, IndexedKey("Loss", i), FLoss[i]);
  }
}

void TLossCompen::LoadTable(const TCustomIniFile* ini, const std::string& section) { ReadTable(*ini, section, nullptr); }

void TLossCompen::ReadTable(const TCustomIniFile& ini, const std::string& section, const std::string* whole) {
  // One walk finds the count and whether the points stand as written: those are read in
  // one more walk, any other section by lookups, with the same points. A file taken only
  // whole is judged by the same walk, and by those lookups before anything changes: the
  // values wait until every point was found. Then each passes its setter, which rounds
  // and clamps as for an edit.
  const TIndexedRowsScan scan = ScanIndexedRows(ini, section, "Count", PointKeys);
  int n = 0;
  if (whole) {
    n = WholeTableCount(scan, "Count", TCountLine::Always, MaxStoredCount, *whole);
  } else {
    n = scan.CountFound ? IniIntegerValue(scan.CountText, 0) : 0;
    if (n < 0 || n > MaxStoredCount) n = 0;
  }
  // A value missing or no number is the point's own, passed to its setter as it stands
  // when set; marked NaN meanwhile, which no number read from a file is.
  constexpr double Keep = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values(static_cast<std::size_t>(n) * 2, Keep);
  ReadIndexedRows(
      ini, section, PointKeys, scan, n,
      [&values](int i, int k, std::string_view value) {
        values[static_cast<std::size_t>(i) * 2 + static_cast<std::size_t>(k)] = IniFloatValue(value, Keep);
      },
      [&](int, int) {
        if (whole) RefuseMissingRows(*whole, n);
      });
  if (n != Count()) {
    FFrequency.resize(n, 0.0);
    FLoss.resize(n, 0.0);
    Changed();
  }
  for (int i = 0; i < n; ++i) {
    const double hz = values[static_cast<std::size_t>(i) * 2];
    const double db = values[static_cast<std::size_t>(i) * 2 + 1];
    SetFrequency(i, std::isnan(hz) ? FFrequency[i] : hz);
    SetLoss(i, std::isnan(db) ? FLoss[i] : db);
  }
}

void TLossCompen::SaveToFile(const std::string& path) const {
  // An empty table is an empty file, which a load by name takes back as the empty table.
  TFastIni ini(path, TIniOpen::ReplaceEvenEmpty);
  SaveTable(&ini, FileSection);
  ini.UpdateFile();
}

void TLossCompen::LoadFromFile(const std::string& path) {
  const TFastIni ini(path, TIniOpen::Load, MaxLossTableFileBytes);
  LoadTable(&ini, FileSection);
}

void TLossCompen::LoadFromNamedFile(const std::string& path) {
  const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, MaxLossTableFileBytes, FileSection, TNamedEmpty::IsEmptyTable);
  // A count beyond what a table may hold would read as no count, and one beyond the
  // points there as points at the minimum frequency: both are refused whole.
  ReadTable(*ini, FileSection, &path);
}

void TLossCompen::Assign(TDoubles hz, TDoubles db) {
  if (hz.size() != db.size() || hz.size() > static_cast<std::size_t>(MaxStoredCount)) return;
  // As the setters would store them: a value that is not finite keeps the setters'
  // default of a new point.
  for (double& f : hz) f = std::isfinite(f) ? RoundToDigits(6, ClampToDevice(f)) : MinimumFrequency();
  for (double& l : db)
    if (!std::isfinite(l)) l = 0.0;
  FFrequency = std::move(hz);
  FLoss = std::move(db);
  Changed();
}
