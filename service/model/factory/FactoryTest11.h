#pragma once
// Factory tests 11 to 15 on one tab: the attenuator settings of the 10 dBm test level,
// the receivers' compression, the step attenuator and the level DAC's slope over it, the
// DAC's working range against a parabola, and the minimum output power. One power run per
// port fills them, with an external power meter and the levelling procedures.

#include <functional>

class TFactoryReport;
class TTableGridModel;

// The grids "gr11", "gr12", "gr13a", "gr13", "gr14", "gr15" with their fixed cells and the
// sections "11", "12", "13", "14", "15a", "13a".
void RegisterFactoryTests11to15(TFactoryReport& report);
// The derived cells, protocol rows and conclusions of all five tests.
void EvaluateFactoryTests11to15(TFactoryReport& report);

// --- On the instrument (FactoryTest11Run.cpp).
// Preset, the frequency limit at the range's stop, the test level 10 dBm.
void FactoryTest11Show(TFactoryReport& report);
// The sensor zeroed with the form disabled meanwhile (setEnabled false, then true).
void FactoryTest11ZeroSensor(TFactoryReport& report, const std::function<void(bool)>& setEnabled);
// Steps 1 to 13 for port index 0 or 1; a procedure that does not complete or a meter
// that does not connect ends it, keeping what was written.
void RunFactoryPowerTest(TFactoryReport& report, int port);
// The test receivers' compression of both ports, joined by a cable.
void RunFactoryTCompression(TFactoryReport& report);

// --- The function tables (FactoryTest13Math.cpp), over the grids' texts; a cell without
// a number reads as 0.
// Test 13: the power change plus the attenuation change of largest magnitude, signed.
double AttenuatorError(const TTableGridModel& gr13);
// |S(r) - the line through rows r1 and r2 at A(r)|; S(r1) alone when A(r1) = A(r2).
double InterpolationError(const TTableGridModel& gr13, int column, int r1, int r, int r2);
double DacSlopeInterpolationError(const TTableGridModel& gr13);
// Test 14: the largest deviation of a level column from the parabola m x^2 + k x through
// the origin, the middle and the last point. NaN when the fit is undefined (codes that do
// not spread, a model value that is not positive).
double DacFitError(const TTableGridModel& gr14, int codeColumn, int levelColumn);
// The largest over both ports' four level columns; NaN when any fit is undefined.
double PolynomialError(const TTableGridModel& gr14);
