#pragma once
// Factory tests 5 and 8: the drift of S11 and S22 (test 5) or S21 and S12 (test 8) over
// two hours of warm-up against the instrument's own temperature change, as coefficients
// in dB per degree; and the time texts of the long factory tests.

#include <cstdint>
#include <string>

class TFactoryReport;

// Test indexes (test number minus 1) of the two temperature tests.
inline constexpr int FactoryTest5Index = 4;
inline constexpr int FactoryTest8Index = 7;
inline constexpr int FactoryTemperatureRows = 13;

// The grids "gr5" and "gr8" with their fixed times and titles, and the sections "5" and
// "8" (columns 1..3, rows 0..12).
void RegisterFactoryTests58(TFactoryReport& report);

// By test index (4 or 8 - 1): what showing the tab sets up, the two-hour run (a cancelled
// wait ends it; the rows done keep their values and evaluation), the evaluation.
void FactoryTemperatureShow(TFactoryReport& report, int test);
void MeasureFactoryTemperature(TFactoryReport& report, int test);
void EvaluateFactoryTemperature(TFactoryReport& report, int test);

// What the labels under the grid show: the largest coefficient of S11 (S21), S22 (S12)
// and of both, each empty without one.
struct TFactoryTemperatureMaxima {
  std::string First;
  std::string Second;
  std::string Result;
};
TFactoryTemperatureMaxima FactoryTemperatureMaxima(const TFactoryReport& report, int test);

// --- Time texts. "H:MM" (hours may pass 23) or "H:MM:SS" as seconds; false for any other
// text.
bool ParseFactoryTime(const std::string& text, std::int64_t& seconds);
// Seconds as "H:MM:SS".
std::string FactoryElapsedText(std::int64_t seconds);
