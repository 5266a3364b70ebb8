#pragma once
// What the levelling and compression procedures need of the service window they run in:
// its modal result and message and the shared waits and checks of the procedure runner.
// The service form provides it (LevellingService.h); the procedures are step functions
// over it.

#include <string>
#include <vector>

#include "core/Types.h"

class IServiceHost;
class TPowerMeter;
class TScanRange;
class TServiceSettings;

class ILevellingFrame {
 public:
  virtual ~ILevellingFrame() = default;

  virtual IServiceHost& Host() = 0;
  virtual TServiceSettings& Settings() = 0;
  virtual TPowerMeter& Meter() = 0;
  // Stop frequency of the last segment of the service plans (Hz).
  virtual double FreqLimit() const = 0;

  // 0 running or stopped with an error shown, 1 finished, 2 cancelled.
  virtual int ModalResult() const = 0;
  virtual void SetModalResult(int result) = 0;
  // The window's progress and error line.
  virtual void SetMessage(const std::string& text) = 0;

  // The runner's waits and checks; each returns early once the modal result is set.
  virtual void Wait(unsigned ms) = 0;
  // One sweep of the active range; false when cancelled.
  virtual bool SweepOnce() = 0;
  // The active trace's displayed value at point i once that point has been processed.
  virtual double WaitTracePoint(int i) = 0;
  virtual void SetIFBWForStep(int step) = 0;
  // The floor of the connected sensor, dBm.
  virtual double GetSensorMinLevel() = 0;
  // 1 plausible; otherwise the operator's answer (BoxAbort, BoxRetry, BoxIgnore).
  virtual int CheckCurve(const std::vector<double>& values, const std::string& title, double adjacentLimit,
                         double rippleLimit) = 0;
  virtual void BuildSegmentPlan(TScanRange& range, int type, double limit) = 0;
};

// The frame's cancel test: the operator ended the run, or a step set a result.
inline bool LevellingStopped(const ILevellingFrame& frame) { return frame.ModalResult() != 0; }
