#pragma once
// The synthesizer plan: the hardware constants of the two synthesizer chains (source and
// receivers' local oscillator) and the search for the DDS word, PLL dividers, switch flags,
// band and settling delay that put a chain within its tolerance of a target frequency.
//
// Each chain is a DDS clocked by DDSReference feeding the reference of a PLL with dividers
// N (reference) and M (feedback); the PLL output is used directly, halved, or mixed down
// with one of two fixed oscillators, and on the second model multiplied by 2 or 3.

#include <cstdint>
#include <functional>

#include "core/AppContext.h"
#include "engine/link/SynthRecord.h"

class TSynt716;

// What the plan needs of the instrument model: its row and its first IF.
struct TSynthModel {
  int Row = 3;
  double IFFrequency = 10.7e6;
};

// The model of the device module, or row 3 (the device module's own start) when there is
// none.
TSynthModel CurrentSynthModel();

// The search state of one chain. N, M and W persist between searches so that a continuing
// search resumes right after its last success.
class TSynthChain {
 public:
  TSynthChain(TSynt716& owner, std::uint8_t chainIndex) : Owner(owner), ChainIndex(chainIndex) {}
  TSynthChain(const TSynthChain&) = delete;
  TSynthChain& operator=(const TSynthChain&) = delete;

  TSynt716& Owner;
  std::uint8_t Found = 0;
  int N = 0;               // reference divider being tried
  int M = 0;               // feedback divider being tried
  std::int64_t W = 0;      // DDS word being tried
  double TolAbove = 0.0;   // Hz the output may lie above the target
  double TolBelow = 0.0;   // Hz the output may lie below the target
  std::uint8_t ChainIndex;  // 0 source, 1 local oscillator

  // c: exact target; b: nominal point frequency, which decides bands, dividers and filters
  // unless c lies farther from it than the IF + 1 Hz; a: the frequency the spur test
  // examines. `first` restarts the dividers; otherwise the search continues. On success the
  // record is written to `out`.
  bool Search(TSynthRecord& out, bool first, double a, double b, double c);

  // The limits of the search space: the record carries 14-bit N (inside the PLL word),
  // 16-bit M and a 48-bit DDS word, and a search that has examined this many divider pairs
  // and words gives up, so every search ends whatever the settings.
  static constexpr int MaxN = 0x3FFF;
  static constexpr int MaxM = 0xFFFF;
  static constexpr std::int64_t MaxW = (std::int64_t{1} << 48) - 1;
  static constexpr std::int64_t StepBudget = std::int64_t{1} << 20;

  // The word after w in the sequence w0, w0 - 1, w0 + 1, w0 - 2, w0 + 2, ... that a search
  // tries: a word outside [wLo, wHi] is stepped over once, so a range that ends on one side
  // of w0 goes on with the other; a result outside the range ends the sequence.
  static std::int64_t NextWord(std::int64_t w, std::int64_t w0, std::int64_t wLo, std::int64_t wHi);

 private:
  struct TPath;  // how the PLL output becomes the chain's output for one target
  void TryWord(const TPath& path, TSynthRecord& out);
};

class TSynt716 {
 public:
  // Defaults for the device module's model row; the local-oscillator chain's tolerances
  // become the IF accuracy.
  TSynt716();
  TSynt716(const TSynt716&) = delete;
  TSynt716& operator=(const TSynt716&) = delete;

  // Settings: frequencies in Hz, delays in ms.
  double IFAccuracy = 0;
  double DDSReference = 0;
  double DownMixerLO1 = 0;
  double DownMixerLO2 = 0;
  double DDSFrequencyMin = 0;
  double DDSFrequencyMax = 0;
  double SyntFrequencyMin = 0;
  double HalfOktaveHigh = 0;
  double HalfOktaveLow = 0;
  double TauThreshold = 0;
  double Delay1 = 0;
  double Delay2 = 0;
  double PortSwitchDelay = 0;
  bool MirrorIF2 = false;
  double Thdx2x3 = 0;
  double Filterx2 = 0;
  double Filterx3 = 0;

  TSynthChain SourceChain{*this, 0};
  TSynthChain LoChain{*this, 1};

  // Fired by RestoreDefaults so that an open form shows the new values.
  std::function<void()> OnShowValues;

  void LoadDefaults();
  void RestoreDefaults();
  void Validate();

  bool FirstSourceSetting(TSynthRecord& out, double a, double b, double c);
  bool NextSourceSetting(TSynthRecord& out, double a, double b, double c);
  bool FirstLoSetting(TSynthRecord& out, double a, double b, double c);

  double GetRecordFrequency(const TSynthRecord& record) const;
  int GetPortSwitchTicks() const;
  void SetDelayAboveThreshold(double ms);
  bool HasMixerSpur(double x) const;

  // A delay in ms as 5 us ticks, truncated and kept within 16 bits.
  static std::uint16_t DelayToTicks(double ms);
};

inline constexpr TModuleRef<TSynt716> Synt716{};
