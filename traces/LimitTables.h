#pragma once
// What the limit line and the ripple limit share: the rule for when a new value is a
// change, the bound on a table size read from a file, the display names of the types, the
// list of failing points with its pass/fail flag, and the table itself with its editing,
// notification and keys (TLimitTable).

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChangeStamp.h"
#include "core/FObject.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "core/IniTableWalk.h"

class TTrace;

// Above this row count (a sweep's most points) a count read from a file or a state is
// believed only as far as the rows it names are there.
inline constexpr int MaxLimitTableRows = 10001;

// A new value is a change when it differs from the stored one by more than a relative
// 1e-12, so a stored 0 differs from every other value and a NaN never counts as a change.
bool LimitValueDiffers(double newValue, double oldValue);

// The row count under `key`: 0 when the key is missing, not a number or negative. A count
// above MaxLimitTableRows is cut to the rows present in the section (the highest index of
// a key in `rowKeys` plus one): the program writes such tables after a remote set of more
// rows, and a count that lies about the rows must cost no more than the rows there are.
int ReadLimitTableCount(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                        std::span<const char* const> rowKeys);

// Sets the begin (the end) of a stimulus span to x rounded to 6 significant digits and
// moves the other side along, so that the begin never lies above the end. True when the
// rounded value is a change; otherwise nothing moves.
bool SetSpanBeg(double& beg, double& end, double x);
bool SetSpanEnd(double& beg, double& end, double x);

// The display name of a type in the interface language.
std::string TranslateTypeName(const char* english);

// The points that failed the last test, in the order found, and the test's result.
class TFailPointList {
 public:
  void Clear() { Points.clear(); }
  void Add(int pointIndex) { Points.push_back(pointIndex); }
  // Element i of the list; -1 for an index outside it.
  int Get(int i) const;
  int Count() const { return static_cast<int>(Points.size()); }
  const std::vector<int>& List() const { return Points; }
  bool Fail() const { return Failed; }
  // The result := the list is not empty. Sounds the warning beep when this turns a pass
  // into a failure, so a failure that lasts sweep after sweep beeps once.
  void Update();

 private:
  std::vector<int> Points;
  bool Failed = false;
};

// A value column of a table's keys: the key before the row index, the column, and the
// owner's setter that loads it, so that a loaded value is checked as an edit would be.
template <class Owner, class Row>
struct TLimitTableColumn {
  const char* Key;
  double Row::*Field;
  void (Owner::*Set)(int, double);
};

// A table's keys: the row count, the type code, then the value columns in the order each
// row writes them.
template <class Owner, class Row>
struct TLimitTableKeys {
  const char* Count;
  const char* Type;
  std::span<const TLimitTableColumn<Owner, Row>> Columns;
};

// A limit table: rows with a type code (`Type`, whose 0 is `Off`) and a stimulus span
// (`StimulusBeg`, `StimulusEnd`) besides the columns `Row` adds, the points that failed
// the last test, and the table's keys in an ini section or a file of its own. `Owner`
// is the class derived from it; it names its keys (`TableKeys`) and its file section
// (`FileSection`).
//
// Row indexes count from 0. A setter given an index outside the table does nothing and
// notifies nothing; a getter returns 0 or OFF. Every real change fires OnChange once,
// right after it, so that the handler sees the table as the change left it.
template <class Owner, class Row>
class TLimitTable : public TObject {
 public:
  using TType = decltype(Row::Type);

  explicit TLimitTable(TTrace* trace) : Trace(trace) {}

  TTrace* Trace;  // the owner, not owned
  // Installed by the trace; fired after every change of the table or of a setting.
  std::function<void(TObject* Sender)> OnChange;

  // --- Table editing.
  int Count() const { return static_cast<int>(Rows.size()); }
  bool IsEmpty() const { return Rows.empty(); }
  // Moves at every change of the rows or a setting, inside an update bracket too: a reader
  // that kept it knows whether anything was written since.
  TChangeStamp Stamp() const { return Changes.Now(); }
  // Empties the table and notifies; the failing points and the result stay until the next
  // test.
  void Clear() {
    Rows.clear();
    Changed();
  }

  TType GetType(int i) const {
    const Row* row = Find(i);
    return row ? row->Type : TType::Off;
  }
  void SetType(int i, TType type) {
    if (Row* row = Find(i)) Change(row->Type, type);
  }
  // Stored rounded to 6 significant digits, and a row's begin never lies above its end: a
  // begin set above the end moves the end along, and the other way.
  double GetStimulusBeg(int i) const { return Get(i, &Row::StimulusBeg); }
  double GetStimulusEnd(int i) const { return Get(i, &Row::StimulusEnd); }
  void SetStimulusBeg(int i, double x) {
    if (Row* row = Find(i); row && SetSpanBeg(row->StimulusBeg, row->StimulusEnd, x)) Changed();
  }
  void SetStimulusEnd(int i, double x) {
    if (Row* row = Find(i); row && SetSpanEnd(row->StimulusBeg, row->StimulusEnd, x)) Changed();
  }

  // --- Update bracket. Between BeginUpdate and the matching EndUpdate the changes are
  // only noted; the outermost EndUpdate fires OnChange once when anything changed, so a
  // whole table written row by row reruns the test and redraws once. Brackets nest.
  void BeginUpdate() { ++UpdateDepth; }
  void EndUpdate() {
    if (UpdateDepth == 0 || --UpdateDepth > 0 || !ChangedInUpdate) return;
    ChangedInUpdate = false;
    Changed();
  }
  bool Updating() const { return UpdateDepth > 0; }

  // --- The result of the last test.
  void ClearFailPoints() { FailPoints.Clear(); }
  void AddFailPoint(int pointIndex) { FailPoints.Add(pointIndex); }
  // The result := some point failed; beeps when that turns a pass into a failure. No
  // change notification.
  void UpdateFail() { FailPoints.Update(); }
  // Element i of the failing-point list, -1 outside it.
  int GetFailPoint(int i) const { return FailPoints.Get(i); }
  int GetFailPointCount() const { return FailPoints.Count(); }
  const std::vector<int>& GetFailPoints() const { return FailPoints.List(); }
  bool GetFail() const { return FailPoints.Fail(); }

  // --- Persistence. The table keys go into `section` as they are stored; an empty table
  // writes nothing.
  void SaveTable(TCustomIniFile& ini, const std::string& section) const;
  // Reads the count, resizes the table to it, then each row's keys through the setters,
  // all as one update: OnChange fires once at the end when anything changed, so a long
  // table reruns the test and redraws once, not once per value.
  void LoadTable(const TCustomIniFile& ini, const std::string& section);
  // The table alone under the owner's file section. The file is replaced whole; an empty
  // table is an empty file, which a load by name takes back as the empty table. Throws EFileError when the file cannot be written, and the older
  // file stays as it was.
  void SaveToFile(const std::string& path) const {
    TFastIni ini(path, TIniOpen::ReplaceEvenEmpty);
    SaveTable(ini, Owner::FileSection);
    ini.UpdateFile();
  }
  // A missing file, section or count loads as an empty table. Throws EFileError when the
  // file exists but cannot be read.
  void LoadFromFile(const std::string& path) {
    const TFastIni ini(path, TIniOpen::Load, Owner::MaxFileBytes);
    LoadTable(ini, Owner::FileSection);
  }
  // A file asked for by name (a client's load, the operator's) is taken only whole: one
  // that is not there, holds no table section, ends inside a line (LoadNamedFile), or
  // whose count is missing, no row count or names rows it does not hold (WholeTableCount:
  // a file cut short) is refused, and the table stays as it was.
  void LoadFromNamedFile(const std::string& path) {
    const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, Owner::MaxFileBytes, Owner::FileSection, TNamedEmpty::IsEmptyTable);
    ReadTable(*ini, Owner::FileSection, &path);
  }

 protected:
  // Row i, or null outside the table.
  Row* Find(int i) { return i >= 0 && i < Count() ? &Rows[static_cast<std::size_t>(i)] : nullptr; }
  const Row* Find(int i) const { return i >= 0 && i < Count() ? &Rows[static_cast<std::size_t>(i)] : nullptr; }
  double Get(int i, double Row::*column) const {
    const Row* row = Find(i);
    return row ? row->*column : 0.0;
  }

  void Changed() {
    Changes.Count();
    if (UpdateDepth > 0) {
      ChangedInUpdate = true;
      return;
    }
    if (OnChange) OnChange(this);
  }
  // Stores a setting and notifies when it differs from the stored one.
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    Changed();
  }
  // Stores a value and notifies when it is a change by LimitValueDiffers.
  void ChangeValue(double& field, double x) {
    if (!LimitValueDiffers(x, field)) return;
    field = x;
    Changed();
  }

  // On an empty table one OFF row of zeros; otherwise a copy of row min(i, count-1) placed
  // right after it. Notifies unless i is negative on a table that is not empty.
  void InsertRow(int i) {
    if (IsEmpty()) {
      Resize(1);
    } else {
      if (i < 0) return;
      const auto from = static_cast<std::size_t>(std::min(i, Count() - 1));
      const Row copy = Rows[from];
      Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(from) + 1, copy);
    }
    Changed();
  }
  void DeleteRow(int i) {
    if (!Find(i)) return;
    Rows.erase(Rows.begin() + i);
    Changed();
  }

 private:
  // Sets the table to n rows, new rows OFF with zeros; true when the count changed.
  bool Resize(int n) {
    if (n == Count()) return false;
    Rows.resize(static_cast<std::size_t>(n));
    return true;
  }
  Owner& Self() { return static_cast<Owner&>(*this); }
  // LoadTable; with `whole`, the path of a file asked for by name, which is read only
  // whole or refused with nothing changed.
  void ReadTable(const TCustomIniFile& ini, const std::string& section, const std::string* whole);
  // The keys of a row, in the order each row writes them.
  static std::vector<std::string_view> RowKeyNames();

  std::vector<Row> Rows;
  TFailPointList FailPoints;
  int UpdateDepth = 0;
  bool ChangedInUpdate = false;
  TChangeCount Changes;
};

template <class Owner, class Row>
void TLimitTable<Owner, Row>::SaveTable(TCustomIniFile& ini, const std::string& section) const {
  if (IsEmpty()) return;
  const TLimitTableKeys<Owner, Row>& keys = Owner::TableKeys;
  ini.WriteInteger(section, keys.Count, Count());
  for (int i = 0; i < Count(); ++i) {
    const Row& row = Rows[static_cast<std::size_t>(i)];
    ini.WriteInteger(section, IndexedKey(keys.Type, i), static_cast<int>(row.Type));
    for (const auto& column : keys.Columns) ini.WriteFloat(section, IndexedKey(column.Key, i), row.*column.Field);
  }
}

template <class Owner, class Row>
std::vector<std::string_view> TLimitTable<Owner, Row>::RowKeyNames() {
  std::vector<std::string_view> names{Owner::TableKeys.Type};
  for (const auto& column : Owner::TableKeys.Columns) names.emplace_back(column.Key);
  return names;
}

template <class Owner, class Row>
void TLimitTable<Owner, Row>::LoadTable(const TCustomIniFile& ini, const std::string& section) {
  ReadTable(ini, section, nullptr);
}

template <class Owner, class Row>
void TLimitTable<Owner, Row>::ReadTable(const TCustomIniFile& ini, const std::string& section,
                                        const std::string* whole) {
  const TLimitTableKeys<Owner, Row>& keys = Owner::TableKeys;
  const std::vector<std::string_view> names = RowKeyNames();
  // One walk finds the count and whether the rows stand as written; a count beyond the
  // bound is brought to the rows present, as ReadLimitTableCount does (which the rows in
  // order tell without another walk). A file taken only whole is judged by the same walk.
  const TIndexedRowsScan scan = ScanIndexedRows(ini, section, keys.Count, names);
  int n = 0;
  if (whole) {
    n = WholeTableCount(scan, keys.Count, TCountLine::Always, INT_MAX, *whole);
  } else {
    n = scan.CountFound ? IniIntegerValue(scan.CountText, 0) : 0;
    if (n < 0) n = 0;
    if (n > MaxLimitTableRows) {
      std::vector<const char*> rowKeys{keys.Type};
      for (const auto& column : keys.Columns) rowKeys.push_back(column.Key);
      n = scan.InOrder && !scan.Irregular ? std::min(n, scan.RowsStarted)
                                          : ReadLimitTableCount(ini, section, keys.Count, rowKeys);
    }
  }
  // Rows out of the writer's order show a missing key only as they are read: a file taken
  // whole is then put back as it was, inside the update bracket, so nothing notifies.
  std::vector<Row> before;
  const bool mayRefuse = whole && !(scan.InOrder && scan.Rows >= n);
  const bool changedBefore = ChangedInUpdate;
  if (mayRefuse) before = Rows;
  BeginUpdate();
  try {
    if (Resize(n)) Changed();
    // Each key read defaults to the row's current value, so a missing or unreadable key
    // leaves it; the setters round and order as for an edit.
    ReadIndexedRows(
        ini, section, names, scan, n,
        [&](int i, int k, std::string_view value) {
          if (k == 0) {
            SetType(i, static_cast<TType>(IniIntegerValue(value, static_cast<int>(GetType(i))) & 0xFF));
          } else {
            const auto& column = keys.Columns[static_cast<std::size_t>(k - 1)];
            (Self().*column.Set)(i, IniFloatValue(value, Get(i, column.Field)));
          }
        },
        [&](int, int) {
          if (whole) RefuseMissingRows(*whole, n);
        });
  } catch (...) {
    if (mayRefuse) {
      Rows = std::move(before);
      ChangedInUpdate = changedBefore;
    }
    EndUpdate();  // a bracket left open would silence the table for good
    throw;
  }
  EndUpdate();
}
