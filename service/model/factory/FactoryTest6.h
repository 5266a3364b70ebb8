#pragma once
// Factory test 6: the shortest synthesizer settling delay that keeps the trace noise of
// S11 and S22 (against an open standard) below twice its value at the longest delay, in
// 100 MHz sweeps at five centre frequencies.

#include <string>

class TFactoryReport;

inline constexpr int FactoryTest6Delays = 12;
inline constexpr int FactoryTest6Centres = 5;
inline constexpr int FactoryTest6ResultRow = 12;

// The grid "gr6" with its delay column and the section "6".
void RegisterFactoryTest6(TFactoryReport& report);
// Port 1 into columns 1..5, then port 2 into 6..10; a cancelled wait presets and ends it.
void MeasureFactoryTest6(TFactoryReport& report);
// Row 12, the largest settling time (the tab's result label) and the conclusion.
void EvaluateFactoryTest6(TFactoryReport& report);
// The text of the largest settling time, empty without one.
std::string FactoryTest6Result(const TFactoryReport& report);
