#pragma once
// ABORt of ISCPI: the sweep stopped, every shown channel in single mode put on hold, the
// sweep cycle started again; channels in continuous or hold mode keep their mode. Raises
// no command error. The stopped cycle ends as aborted, which a waiting SINGle reports.

#include "engine/sweep/ScanTarget.h"

class IAbortTarget {
 public:
  virtual ~IAbortTarget() = default;
  virtual void Abort() = 0;
  virtual int ChannelCount() const = 0;
  virtual TTriggerMode TriggerMode(int channel) const = 0;
  virtual void SetTriggerMode(int channel, TTriggerMode mode) = 0;
  virtual void StartSweepCycle() = 0;
};

void RunAbort(IAbortTarget& target);

// The program's scanner and channel windows as an abort target.
class TModelAbortTarget final : public IAbortTarget {
 public:
  void Abort() override;
  int ChannelCount() const override;
  TTriggerMode TriggerMode(int channel) const override;
  void SetTriggerMode(int channel, TTriggerMode mode) override;
  void StartSweepCycle() override;
};
