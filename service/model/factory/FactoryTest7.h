#pragma once
// Factory test 7: the high-level spur search in five-minute runs for eight hours, and the
// number of spurs it found.

class ISpurSearchRuns;
class TFactoryReport;

inline constexpr int FactoryTest7Index = 6;
// The length of one run of the search, ms.
inline constexpr int FactorySpurRunMs = 300'000;

// The grid "gr7" (elapsed time, number of spurs) and the section "7".
void RegisterFactoryTest7(TFactoryReport& report);
// The factory preset.
void FactoryTest7Show(TFactoryReport& report);
// Runs of the search until eight hours from the start have passed, a run was left with
// "Exit" or a run did not search; then the evaluation. The times come from the monotonic
// clock.
void MeasureFactoryTest7(TFactoryReport& report, ISpurSearchRuns& search);
void EvaluateFactoryTest7(TFactoryReport& report);
