#pragma once
// Adapter characterisation: open, short and load measured at the far end of an adapter
// through the port's existing correction describe the adapter as a one-port error box
// m = e00 + e10e01 G / (1 - e11 G). Its terms become a two-port Touchstone file whose
// side facing the instrument port carries that port's number. The service form's three
// adapter procedures run these.

#include <optional>
#include <string>

#include "core/Types.h"

class ISoftKeys;
class TChannel;
class TServiceSettings;

struct TAdapterTerms {
  TComplex E00, E11, E10E01;
};

// One point from the kit's reflections (Gs, Go, Gl) and the measured values: e00 in closed
// form, then e10e01 and e11. Nothing for standards that leave it singular (a zero
// denominator: mo = ms, a zero Go or Gs, mo = e00) or a result that is not finite.
std::optional<TAdapterTerms> SolveAdapterPoint(const TComplex& gs, const TComplex& go, const TComplex& gl,
                                               const TComplex& ms, const TComplex& mo, const TComplex& ml);

// The adapter's four tracks over the points of a channel.
struct TAdapterTracks {
  TDoubles Freq;
  TComplexes S11, S21, S12, S22;
};
enum class TAdapterSolve { Solved, Incomplete, Singular };
// From the channel's one-port port, its short, open and load data of that port and the
// active kit: S21 = S12 the square root of e10e01 with its phase unwrapped along the points,
// e00 and e11 as S11 and S22 for port 1, the other way round for port 2. Incomplete when a
// standard's data do not hold one value per point.
TAdapterSolve SolveAdapter(TChannel& channel, TAdapterTracks& tracks);

// The adapter mode on: the calibrator measures standards through the correction, and the
// title key of "Full 1-Port Cal" leads back to "Adapter Measure".
void StartAdapterMode(TServiceSettings& service, ISoftKeys* keys);
// The mode off, the title key of "Full 1-Port Cal" back to its own parent page.
void StopAdapterMode(TServiceSettings& service, ISoftKeys* keys);
// Solves the channel's adapter and writes it as `fileName` with the system impedance, then
// discards the port's standards and ends the mode. Unusable standards: the box "Adapter
// measure error" (no title), the mode ends, no file, the standards stay. A file that
// cannot be written, or one a fixture network of the program reads with other bytes
// (refused before anything is written, naming that network): a box naming it, the mode
// and the standards stay. False unless the file was written.
bool SaveAdapterFile(const std::string& fileName, TServiceSettings& service, ISoftKeys* keys, TChannel* channel);
