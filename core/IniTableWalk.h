#pragma once
// Tables kept as indexed keys of an ini section ("Name[i]"), read in one walk through the
// section instead of one lookup per key when the section stands as a writer left it.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class TCustomIniFile;

// What ReadInteger and ReadFloat make of a value's text once it is found.
int IniIntegerValue(std::string_view Text, int Default);
double IniFloatValue(std::string_view Text, double Default);

// A table whose keys are IndexedKey(Names[c], row), with its row count under CountKey, as
// one walk through the section finds it: the count's text (the last line of the key, as a
// lookup finds it), and whether the table's keys stand exactly as a writer writes them,
// row by row from row 0, a row's keys in the order of Names, each once (other keys may
// stand anywhere around them).
struct TIndexedRowsScan {
  bool SectionFound = false;
  bool CountFound = false;
  std::string_view CountText;  // valid while the store is unchanged
  bool InOrder = true;
  int Rows = 0;         // complete rows in that order
  int RowsStarted = 0;  // and the last one begun, complete or not
  // The highest row of any table key plus one, in order or not, and the number of table
  // keys: a count above the one, or whose rows need more keys than the other, names rows
  // the section lacks.
  int RowsPresent = 0;
  long long Keys = 0;
  std::size_t Columns = 0;  // the names the scan looked for
  // Whether any table key stands in the section.
  bool HoldsRows = false;
  // A key made of one of the names and "[...]" that is no IndexedKey (a leading zero, a
  // sign): no lookup reads it, but a count of the rows present counts it.
  bool Irregular = false;
};
TIndexedRowsScan ScanIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::string_view CountKey,
                                 std::span<const std::string_view> Names);

// After a scan found the keys in order with at least Rows rows: Visit(row, column, value)
// for every key of the rows 0 .. Rows - 1, in that order, read in one more walk instead of
// a lookup per key. A section not in order is read by lookups instead, where a missing key
// gives its default and the later of two lines wins.
void VisitIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::span<const std::string_view> Names,
                      int Rows, const std::function<void(int Row, int Column, std::string_view Value)>& Visit);

// The keys of the rows 0 .. Rows - 1 after a scan of the section, row by row in the order
// of Names: Visit(row, column, value) for each key there, and Missing(row, column) for
// each key not there, which may throw to end the read. Keys in the writer's order (the
// scan's InOrder with at least Rows rows) are read in one more walk, any other section by
// one lookup per key, where the later of two lines of a key wins.
void ReadIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::span<const std::string_view> Names,
                     const TIndexedRowsScan& Scan, int Rows,
                     const std::function<void(int Row, int Column, std::string_view Value)>& Visit,
                     const std::function<void(int Row, int Column)>& Missing);

// Where a table's saver writes its count: whenever it writes the section, or only with
// rows, the section holding other keys of its own without them.
enum class TCountLine { Always, WithRows };

// For a load by name, which takes a table file only whole, judged from the scan alone, so
// the check costs no walk or lookup of its own. A file without the section is the empty
// table (LoadNamedFile takes only a blank one so). Refuses the file (RefuseNamedFile,
// core/FastIni.h) when it has no count where its saver writes one, when its count is no
// whole number from 0 to MaxCount, when the count names more rows than the section holds
// (in the writer's order, fewer whole rows; in any order, a row past the last one there),
// as a file cut short does, or fewer (a row of the table's keys past the count), naming
// both numbers. Returns the count. Rows out of the writer's order may
// still lack a key below the count: the load's reading finds that (ReadIndexedRows) and
// refuses with RefuseMissingRows.
int WholeTableCount(const TIndexedRowsScan& Scan, std::string_view CountKey, TCountLine CountLine, int MaxCount,
                    const std::string& Path);
[[noreturn]] void RefuseMissingRows(const std::string& Path, int Count);
