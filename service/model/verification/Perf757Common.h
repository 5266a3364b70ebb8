#pragma once
// What the transmission and reflection accuracy pages share: their one-point segment
// sweeps, the readings at the test frequencies, the rounding of what they put into
// cells, the angle arithmetic and the judging of cell groups against limits.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "traces/TraceTypes.h"

class IServiceHost;
class TChannel;
class TPerfReport;
class TTableGridModel;
class TTrace;

// The three frequencies every transmission page reads (Hz).
inline constexpr double PerfTransmissionHz[3] = {0.3e6, 2000e6, 3200e6};

// The cell text of a value rounded to 0.001 (0.01) as floor(x * 1000 + 0.5) / 1000: the
// rounding of every reading and result the pages put into cells.
std::string PerfMilliText(double value);
std::string PerfCentiText(double value);

// The angle brought into [-180, 180] by whole turns (a non-finite value as it is).
double WrapAngle(double degrees);
// The mean of two angles along the shorter arc, in (-180, 180]; of two magnitudes in dB
// that lie within 180 of each other, their ordinary mean.
double AngleMean(double a, double b);

// The preset channel of the host after TMain::Preset, or null while there is none.
TChannel* PerfPresetChannel(IServiceHost& host);
// One-point segments at `hz` in order and the segment sweep. Frequencies outside the
// range land where the segment setters clamp them; equal ones are allowed.
void PerfOnePointSegments(TChannel& channel, std::span<const double> hz);
// Markers first+1 .. of the trace on at `hz`.
void PerfMarkersAt(TTrace& trace, std::span<const double> hz);
// Trace i's parameter and format (i from 0).
void PerfSetTrace(TChannel& channel, int i, int parameter, TFormatType format);
// The trace's displayed value at x (first component: dB or degrees).
double PerfReading(const TChannel& channel, int trace, double x);

// A group of judged cells: the rows, read row by row over the two columns (the first
// direction's before the second's); its limit; its summary row as an offset from the
// item's row.
struct TPerfJudgedGroup {
  std::vector<int> Rows;
  int ColA;
  int ColB;
  double Limit;
  int Offset;
};

// Every group by its extremum of magnitude: complete groups put it into their summary
// rows; an incomplete one empties them when `emptyIncomplete`, else leaves them. The
// item is judged when every group is complete, else its conclusion is cleared.
void PerfJudgeGroups(TPerfReport& report, int item, const TTableGridModel& grid,
                     std::span<const TPerfJudgedGroup> groups, bool emptyIncomplete);
// The test-data cell of the item's row + offset in each summary it has a row in.
void PerfSetGroupData(TPerfReport& report, int item, int offset, const std::string& text);

// The columns of the magnitude pages (7.6.7 (1), 7.6.8): the certified attenuation, and
// each direction's reading and its error.
struct TPerfTransmissionColumns {
  int Certified;
  int S21;
  int S21Error;
  int S12;
  int S12Error;
};
// One sweep, then both traces at the three frequencies into rows `row`, `row + stride`
// and `row + 2 * stride`. False, with the cells as they were, when the wait was cancelled
// or no channel is active.
bool PerfReadTransmission(IServiceHost& host, TTableGridModel& grid, const TPerfTransmissionColumns& columns,
                          int row, int stride);
// Every row's error of both directions: certified attenuation + reading, empty while
// either is missing.
void PerfTransmissionErrors(TTableGridModel& grid, const TPerfTransmissionColumns& columns, int rows);

// A typed cell as the magnitude pages keep it: its number's shortest text, or "0".
std::string PerfTypedNumber(const TTableGridModel& grid, int col, int row);

// A page grid's column titles in both languages.
struct TPerfColumnTitle {
  const char* Russian;
  const char* English;
};
// The titles of the language put into the grid's columns.
void PerfSetTitles(TTableGridModel& grid, std::span<const TPerfColumnTitle> titles, bool english);

struct TPerfEnglishText;
// The English template of a grid: a grid of that size filled by `fill` (the page's design
// texts in English), its columns' titles and cell texts as they then stand.
TPerfEnglishText PerfGridTemplate(const std::string& name, int cols, int rows,
                                  const std::function<void(TTableGridModel&)>& fill);
