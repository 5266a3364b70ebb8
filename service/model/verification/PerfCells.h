#pragma once
// Grid cells as protocol and setup files keep them: the key of a cell, the save, load and
// clear of a block, and the extremum of the numeric cells of a block or list with its
// completeness code. Shared by the verification and the factory protocols.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCustomIniFile;
class TFastIni;
class TTableGridModel;

// "Cell[c][r]".
std::string PerfCellKey(int col, int row);

// A number the program puts into a cell: the shortest text of at most 15 significant
// digits, "." whatever the locale.
std::string PerfValueText(double value);

// Columns outer, rows inner: each non-empty cell under its key. True when one was written.
bool SaveGridCells(TCustomIniFile* ini, const std::string& section, const TTableGridModel* grid, int firstCol,
                   int firstRow, int lastCol, int lastRow);
// Every cell of the block takes its key's text, or the empty text when the key is absent.
void LoadGridCells(const TCustomIniFile* ini, const std::string& section, TTableGridModel* grid, int firstCol,
                   int firstRow, int lastCol, int lastRow);
void ClearGridCells(TTableGridModel* grid, int firstCol, int firstRow, int lastCol, int lastRow);

// The completeness codes of an extremum.
inline constexpr int ExtremumNone = 0;      // no cell is a number
inline constexpr int ExtremumPartial = 1;   // some are, some are not
inline constexpr int ExtremumEmpty = 2;     // no cell at all
inline constexpr int ExtremumComplete = 3;  // every cell is a number

// The largest value of the numeric cells (by magnitude: the value of largest magnitude,
// with its sign; ties keep the earlier cell), read column by column. `result` is written
// only when a value is taken. Returns the completeness code.
int RangeExtremum(double& result, int firstCol, int firstRow, int lastCol, int lastRow, const TTableGridModel* grid,
                  bool byMagnitude);
// The same over a list of cells, in the list's order.
int ListExtremum(double& result, const int cols[], const int rows[], bool byMagnitude, const TTableGridModel* grid,
                 int count);

// A block of one grid: what a report or setup section keeps of it.
struct TPerfBlock {
  TTableGridModel* Grid = nullptr;
  int FirstCol = 0;
  int FirstRow = 0;
  int LastCol = 0;
  int LastRow = 0;
};
using TPerfBlocks = std::vector<TPerfBlock>;

// The end of a report's save, its keys in `ini`: the file written when one of them is a
// result, else the file of that name removed, since a report without a single result is
// no report.
void FinishReportFile(TCustomIniFile& ini, const std::string& path, bool written);
// Before a report is read: a folder of the report's name would read as an empty report,
// whose save at the close would then try to replace the folder, so it throws EFileError
// as a report that cannot be opened.
void RefuseReportFolder(const std::string& path);
// A report opened by name, its folder refused first: only a report opens, since another
// kind of file or one cut short would show as an empty or partial report, which the save at
// the close then writes over the file or removes (EFileRefused, EFileError). A report not
// there yet (nothing measured is no file) reads as empty.
std::unique_ptr<TFastIni> OpenReportFile(const std::string& path, std::string_view head);

// Every block in order; true when a key was written.
bool SaveBlocks(TCustomIniFile* ini, const std::string& section, const TPerfBlocks& blocks);
void LoadBlocks(const TCustomIniFile* ini, const std::string& section, const TPerfBlocks& blocks);
void ClearBlocks(const TPerfBlocks& blocks);
