/*
 * Moves rectangular blocks of grid cells to and from ini keys, finds the largest number among a
 * set of cells, and opens or ends a report file. A block includes its last column and row, so one
 * whose last lies below its first holds no cells and is passed over. SaveGridCells and SaveBlocks
 * tell whether a key was written, the kind of flag by which FinishReportFile writes or deletes the
 * file. TExtremumWalk keeps the running state that RangeExtremum and ListExtremum share.
 */
#include "service/model/verification/PerfCells.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "controls/model/TableGrid.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FileLimits.h"
#include "core/FloatText.h"
#include "core/IniFiles.h"

std::string PerfCellKey(int col, int row) { return IndexedKey(IndexedKey("Cell", col), row); }

std::string PerfValueText(double value) {
  // "%.15G" with the trailing zeros dropped is the shortest text of a value that reads
  // back in at most 15 digits (0.1 + 0.2 gives "0.3").
  return FormatGeneral(value, 15);
}

bool SaveGridCells(TCustomIniFile* ini, const std::string& section, const TTableGridModel* grid, int firstCol,
                   int firstRow, int lastCol, int lastRow) {
  bool written = false;
  for (int c = firstCol; c <= lastCol; ++c) {
    for (int r = firstRow; r <= lastRow; ++r) {
      // The flag only sums up the block; the loop goes on after the first written cell, since the
      // others still need their keys.
      if (WriteStringIfNotDefault(ini, section, PerfCellKey(c, r), grid->GetCell(c, r), "")) written = true;
    }
  }
  return written;
}

void LoadGridCells(const TCustomIniFile* ini, const std::string& section, TTableGridModel* grid, int firstCol,
                   int firstRow, int lastCol, int lastRow) {
  for (int c = firstCol; c <= lastCol; ++c) {
    // Saving leaves out empty cells, so an absent key has to blank the cell, or a value already in
    // the grid would pass as loaded.
    for (int r = firstRow; r <= lastRow; ++r) grid->SetCell(c, r, ini->ReadString(section, PerfCellKey(c, r), ""));
  }
}

void ClearGridCells(TTableGridModel* grid, int firstCol, int firstRow, int lastCol, int lastRow) {
  for (int c = firstCol; c <= lastCol; ++c) {
    for (int r = firstRow; r <= lastRow; ++r) grid->SetCell(c, r, "");
  }
}

namespace {

// One step of the extremum walk over a cell.
struct TExtremumWalk {
  bool ByMagnitude;
  // Bit 2 stays until a cell is not a number, bit 1 is set by the first number. No cells give 2,
  // numbers alone 3, text alone 0, and a number followed by text goes 2, 3, 1.
  int Code = ExtremumEmpty;
  // Kept alone cannot tell that nothing was taken: for cells -5 and -3 its starting 0.0 would win
  // over both.
  bool Found = false;
  double Kept = 0.0;

  void Take(const TTableGridModel* grid, int col, int row) {
    if (!grid->GetIsNumber(col, row)) {
      Code &= ~ExtremumEmpty;
      return;
    }
    const double value = grid->GetValues(col, row);
    if (!Found) {
      Found = true;
      Kept = value;
      Code |= ExtremumPartial;
    } else if (ByMagnitude ? std::fabs(value) > std::fabs(Kept) : value > Kept) {
      Kept = value;
    }
  }
  int Finish(double& result) const {
    if (Found) result = Kept;
    return Code;
  }
};

}  // namespace

int RangeExtremum(double& result, int firstCol, int firstRow, int lastCol, int lastRow, const TTableGridModel* grid,
                  bool byMagnitude) {
  TExtremumWalk walk{byMagnitude};
  for (int c = firstCol; c <= lastCol; ++c) {
    for (int r = firstRow; r <= lastRow; ++r) walk.Take(grid, c, r);
  }
  return walk.Finish(result);
}

int ListExtremum(double& result, const int cols[], const int rows[], bool byMagnitude, const TTableGridModel* grid,
                 int count) {
  TExtremumWalk walk{byMagnitude};
  for (int i = 0; i < count; ++i) walk.Take(grid, cols[i], rows[i]);
  return walk.Finish(result);
}

void FinishReportFile(TCustomIniFile& ini, const std::string& path, bool written) {
  if (written) {
    ini.UpdateFile();
  } else {
    DeleteFileIfExists(path);
  }
}

void RefuseReportFolder(const std::string& path) {
  std::error_code error;
  // This overload reports through `error` instead of throwing; a path that cannot be queried
  // counts as no folder and is left to the open that follows.
  if (std::filesystem::is_directory(path, error)) ThrowFileError(TFileStep::Open, path, EISDIR);
}

std::unique_ptr<TFastIni> OpenReportFile(const std::string& path, std::string_view head) {
  RefuseReportFolder(path);
  try {
    // Only a missing file becomes an empty report; any other exception passes on to the caller.
    return LoadNamedFile(path, MaxSettingsFileBytes, head, TNamedEmpty::IsEmptyTable);
  } catch (const EFileMissing&) {
    return std::make_unique<TFastIni>("");
  }
}

bool SaveBlocks(TCustomIniFile* ini, const std::string& section, const TPerfBlocks& blocks) {
  bool written = false;
  for (const TPerfBlock& b : blocks) {
    if (SaveGridCells(ini, section, b.Grid, b.FirstCol, b.FirstRow, b.LastCol, b.LastRow)) written = true;
  }
  return written;
}

void LoadBlocks(const TCustomIniFile* ini, const std::string& section, const TPerfBlocks& blocks) {
  for (const TPerfBlock& b : blocks) LoadGridCells(ini, section, b.Grid, b.FirstCol, b.FirstRow, b.LastCol, b.LastRow);
}

void ClearBlocks(const TPerfBlocks& blocks) {
  for (const TPerfBlock& b : blocks) ClearGridCells(b.Grid, b.FirstCol, b.FirstRow, b.LastCol, b.LastRow);
}
