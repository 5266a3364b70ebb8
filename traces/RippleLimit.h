#pragma once
// The ripple limit of a trace: stimulus bands, each with the largest spread its displayed
// values may have, the extremes the last test found in each band, and the points that
// failed the last test.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/FObject.h"

class TTrace;

enum class TRippleLimitType : std::uint8_t { Off = 0, On = 1 };
enum class TRippleValueDisplay : std::uint8_t { Off = 0, Abs = 1, Mar = 2 };

class TRippleLimit : public TObject {
 public:
  explicit TRippleLimit(TTrace* trace) : Trace(trace) {}

  TTrace* Trace;  // the owner, not owned
  std::vector<TRippleLimitType> Types;
  std::vector<double> StimulusBeg;
  std::vector<double> StimulusEnd;
  std::vector<double> Values;   // ripple limit of each band, never negative
  std::vector<int> FailPoints;  // of the last test, in the order found
  // Installed by the trace; fired after every change of the table or a display setting.
  std::function<void(TObject* Sender)> OnChange;
  bool RLimShow = false;
  TRippleValueDisplay RLimShowValue = TRippleValueDisplay::Off;
  int RLimShowBand = 0;
  std::vector<double> BandMin;
  std::vector<double> BandMax;
  bool Fail = false;

  bool IsEmpty() const { return Types.empty(); }
  void ClearFailPoints() { FailPoints.clear(); }
  void UpdateFail() { Fail = !FailPoints.empty(); }
  bool GetFail() const { return Fail; }
  int GetFailPointCount() const { return static_cast<int>(FailPoints.size()); }
};
