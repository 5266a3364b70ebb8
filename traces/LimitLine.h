#pragma once
// The limit line of a trace: a table of straight segments in the plane of X value and
// displayed value, each tested as a lower or an upper bound, and the points that failed
// the last test.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/FObject.h"

class TTrace;

enum class TLimitType : std::uint8_t { Off = 0, Min = 1, Max = 2 };

class TLimitLine : public TObject {
 public:
  explicit TLimitLine(TTrace* trace) : Trace(trace) {}

  TTrace* Trace;  // the owner, not owned
  std::vector<TLimitType> Types;
  std::vector<double> StimulusBeg;
  std::vector<double> StimulusEnd;
  std::vector<double> ResponseBeg;
  std::vector<double> ResponseEnd;
  std::vector<int> FailPoints;  // of the last test, in the order found
  // Installed by the trace; fired after every change of the table, offsets or show flag.
  std::function<void(TObject* Sender)> OnChange;
  bool ShowLimit = false;
  bool Fail = false;
  double StimulusOffset = 0;
  double ResponseOffset = 0;

  bool IsEmpty() const { return Types.empty(); }
  void ClearFailPoints() { FailPoints.clear(); }
  void UpdateFail() { Fail = !FailPoints.empty(); }
  bool GetFail() const { return Fail; }
  int GetFailPointCount() const { return static_cast<int>(FailPoints.size()); }
};
