#pragma once
// The spur search without its window: random sweeps of the active trace, each compared
// with its own mean, every point that stands out listed with the sweep it appeared in;
// the operator's searches, the timed runs of the factory test and the recall of a
// finding's sweep. Everything runs on the loop thread; the searches pump the loop while
// they wait for a sweep, so the buttons and timers keep working meanwhile.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/EventLoop.h"

class IServiceHost;
class TEmiGridModel;

enum class TModalResult { None, OK, Cancel };

// One point that deviates from its sweep's mean by more than the threshold.
struct TSpurFinding {
  int Index = 0;
  double Deviation = 0;
  friend bool operator==(const TSpurFinding&, const TSpurFinding&) = default;
};

// The finding rule over one sweep's displayed values: the deviation is |mean - v| in the
// high-level search, v - mean in the low-level one (points below the mean never count);
// reported only when strictly above the threshold. Nothing for no values.
std::vector<TSpurFinding> FindSpurs(const std::vector<double>& values, double threshold, bool highLevel);

// The generator the sweeps are drawn from: 31-bit integers from a seeded generator.
void SeedSpurRandom(std::uint32_t seed);
// low + (high - low) * r, r uniform in [0, 1].
double RandomBetween(double low, double high);

// What the factory's spur count drives: timed runs and the findings they leave.
class ISpurSearchRuns {
 public:
  virtual ~ISpurSearchRuns() = default;
  // A run of the high-level search that ends after `milliseconds`: OK when the time ran
  // out, Cancel when the operator left with "Exit" (or the program shut down).
  virtual TModalResult RunTimed(int milliseconds) = 0;
  virtual void ClearFindings() = 0;
  virtual int FindingCount() const = 0;
  // Whether the last timed run searched at all (its preparation may have been cancelled).
  virtual bool LastRunSearched() const = 0;
};

class TNeedleTestModel : public ISpurSearchRuns {
  // First, so the grid reference below can name it.
  std::unique_ptr<TEmiGridModel> OwnGrid;

 public:
  // The lowest frequency of the random sweeps.
  static constexpr double MinSweepFrequency = 22e6;

  // `grid` is the window's `sgNeddles` (not owned); null: the model keeps its own.
  explicit TNeedleTestModel(IServiceHost* host, TEmiGridModel* grid = nullptr);
  ~TNeedleTestModel() override;
  TNeedleTestModel(const TNeedleTestModel&) = delete;
  TNeedleTestModel& operator=(const TNeedleTestModel&) = delete;

  IServiceHost* Host;
  TEmiGridModel& sgNeddles;

  // True while no search loop runs, or when the running one is to end.
  bool StopRequested = true;
  // The sweep last set, as the range holds it after its own rounding and clamps.
  double SweepStart = 0;
  double SweepStop = 0;
  int SweepPoints = 0;
  // The texts of the threshold edits, dB.
  std::string edHLevel = "0.01";
  std::string edLLevel = "15";
  // A seed for the sweeps in place of the wall clock's seconds (tests).
  std::optional<std::uint32_t> Seed;

  TModalResult ModalResult = TModalResult::None;
  // The window shown and hidden around a modal showing; both may be null.
  std::function<void()> ShowWindow;
  std::function<void()> HideWindow;

  // --- Interfaces.
  TModalResult RunTimed(int milliseconds) override;
  void ClearFindings() override;
  int FindingCount() const override;
  bool LastRunSearched() const override { return Searched; }
  // Shown by the operator's key; returns once "Exit" closed it (or at a shutdown).
  TModalResult ShowModal();

  void btHLStartClick();
  void btLLStartClick();
  void btStopClick() { StopRequested = true; }
  void btClearClick() { ClearFindings(); }
  // Cancel; the window closes once no search runs.
  void btExitClick() { ModalResult = TModalResult::Cancel; }
  void sgNeddlesSelectCell(int col, int row, bool& canSelect);
  void StartTimerTimer();
  void StopTimerTimer();
  // True while a start click or a timed run prepares or searches.
  bool Busy() const { return BusyDepth > 0; }
  // True while a search loop runs.
  bool Searching() const { return LoopRunning; }

  // --- Internal operations, public for the tests.
  bool PrepareHighLevel();
  void SetHighLevelSweep();
  void RunHighLevelSearch();
  void PrepareLowLevel();
  void RandomizeSweep();
  void SetSweep(int points, double start, double stop);
  void AddFinding(double deviation, double frequency);

 private:
  void RunSearch(bool highLevel, const std::string& thresholdText);
  // The sweep's displayed values and frequencies, then the findings; false without a trace.
  void Evaluate(bool highLevel, double threshold);
  void SeedFromClock();
  void StopTimers();
  IEventLoop& Loop() const;

  int BusyDepth = 0;
  bool LoopRunning = false;
  bool Searched = false;
  int StopInterval = 0;
  TTimerId StartTimer = 0;
  TTimerId StopTimer = 0;
};
