#pragma once
// Factory tests 2, 3, 4 and 9: the connectors' main dimension typed in by the operator,
// the flatness of the receivers and of S11/S22 over the factory sweep, the trace noise at
// several IF bandwidths and attenuator settings, and the repeatability of S11/S22 across a
// mechanical load on the connectors. Each registers its grid and report section on the
// report; the measurements run on the host's active channel.

#include <string>

class TFactoryReport;

// The grids: "gr2", "gr3", "gr4", "gr9" with their fixed cells, and the sections "2",
// "3", "4" and "9".
void RegisterFactoryTests2349(TFactoryReport& report);

// --- Test 2: the deviations from the nominal, the largest, and the conclusion. The
// largest deviation's text (empty without one) is what the tab's result label shows.
void EvaluateFactoryTest2(TFactoryReport& report);
std::string FactoryTest2Result(const TFactoryReport& report);

// --- Test 3: the set-up its tab makes when shown, the measurement row by row (a
// cancelled wait ends it), then the evaluation.
void FactoryTest3Show(TFactoryReport& report);
void MeasureFactoryTest3(TFactoryReport& report);
void EvaluateFactoryTest3(TFactoryReport& report);

// --- Test 4: likewise, over its eight groups of rows.
void FactoryTest4Show(TFactoryReport& report);
void MeasureFactoryTest4(TFactoryReport& report);
void EvaluateFactoryTest4(TFactoryReport& report);

// --- Test 9, by port index 0 or 1 (trace 1 or 2, grid row 0 or 1): the reference
// before the load, the deviation after it, then the evaluation.
void FactoryTest9Show(TFactoryReport& report);
void FactoryTest9Before(TFactoryReport& report, int port);
void FactoryTest9After(TFactoryReport& report, int port);
void EvaluateFactoryTest9(TFactoryReport& report);
