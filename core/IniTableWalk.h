#pragma once
// Tables kept as indexed keys of an ini section ("Name[i]"), read in one walk through the
// section instead of one lookup per key when the section stands as a writer left it.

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
  bool CountFound = false;
  std::string_view CountText;  // valid while the store is unchanged
  bool InOrder = true;
  int Rows = 0;         // complete rows in that order
  int RowsStarted = 0;  // and the last one begun, complete or not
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

// For a load by name, which takes a table file only whole: refuses it (RefuseNamedFile,
// core/FastIni.h) when its count is there but no whole number from 0 to MaxCount, or when
// the section lacks a key of Names for one of the rows 0 .. count - 1, as a file cut short
// does. A missing count is 0. Nothing is changed; the caller then reads the table as
// every reader does. The cost stays in proportion to the rows there, whatever the count.
void CheckWholeTable(const TCustomIniFile& Ini, std::string_view Section, std::string_view CountKey,
                     std::span<const std::string_view> Names, int MaxCount, const std::string& Path);
