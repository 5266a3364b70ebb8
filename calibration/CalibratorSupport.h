#pragma once
// What the calibrator's operation files share: the refusal every check raises, the test
// for terms that would make a correction undefined, the kit the terms are solved with,
// the three-term solution of one point, and the power-meter run with its busy rule.

#include <cmath>

#include "calibration/CalibrationRefusal.h"
#include "core/Types.h"

class TCalKit;
class TCalibrator;
class TChannel;
class TMeasurementGuard;

// Command error 200: a calibration that cannot be computed or installed as asked, with
// the reason the operator is told.
[[noreturn]] void RefuseCalibration(TCalRefusal reason);

inline bool IsFinite(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

// A reading or factor that gives a defined correction: finite and not zero.
inline bool IsUsableFactor(double x) { return std::isfinite(x) && x != 0; }

// The active kit of the kit store, read at the moment of solving, so later kit edits leave
// installed terms alone. No kit store is a start-up fault (std::logic_error).
const TCalKit& ActiveCalKit();

// The three-term model M = ED + ER G / (1 - ES G) of one point, from the short, open and
// load measured (m) and modelled (g): directivity by Cramer's rule, then the tracking.
// The source match is left to the callers, which write it in different forms.
struct TOnePortSolution {
  TComplex ED;
  TComplex ER;
};
TOnePortSolution SolveOnePortPoint(const TComplex& ms, const TComplex& mo, const TComplex& ml, const TComplex& gs,
                                   const TComplex& go, const TComplex& gl);

// The host's power-meter run over the prepared channel. Requests arriving while it waits
// are refused (the calibrator's PowerRunActive); when the program shut down meanwhile
// the guard is dismissed and nothing may be touched any more. A failed run restores the
// channel and sounds the warning tone.
enum class TPowerRunResult { Measured, Failed, ShutDown };
TPowerRunResult RunPowerMeter(TCalibrator& calibrator, TChannel* channel, int port, TMeasurementGuard& guard);
