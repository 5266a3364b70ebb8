#pragma once
// A channel's own set-up while a calibration measurement holds the channel. The calibrator
// sets the channel itself up for the standard (the operator sees the standard's traces and
// the sweep measures them); what the channel was set up as lives on apart, as a channel of
// its own that no scanner measures, made from the calibrator's snapshot the first time
// something asks for it. Stores save it, remote calls read and change it (through
// TChannel::HeldSetUp), and the measurement's end puts it back on the channel with those
// changes. A call that changes what the channel sweeps (its stimulus, averaging,
// corrections, fixtures: whatever makes the range report a change but its measure mask)
// would have started the channel's sweep anew; the calibrator asks SweepMoved after each
// call and ends the measurement as such a sweep would.

#include <memory>
#include <string>

#include "engine/sweep/SweepTypes.h"

class TChannel;
class TFastIni;
class THeldView;

class THeldSetUp {
 public:
  // Hooks the copy into the channel; the snapshot outlives this object.
  THeldSetUp(TChannel& channel, TFastIni& snapshot, std::string section, int saveType);
  ~THeldSetUp();
  THeldSetUp(const THeldSetUp&) = delete;
  THeldSetUp& operator=(const THeldSetUp&) = delete;

  // The copy, made on first use.
  TChannel& Copy();
  bool CopyMade() const { return Own != nullptr; }
  // The channel no longer finds the copy (the channel must still be there); the copy
  // itself lives on with this object, for a call that still holds it.
  void Unhook();
  // What the copy's range reported since it was made, but its measure mask.
  TRangeChangeFlags SweepChanges() const { return Changes; }
  bool SweepMoved() const { return Changes != 0; }
  // The window's "maximise the active trace" as the set-up has it: the measurement's
  // fewer traces switch the window's off.
  bool MaximizeTrace() const;

 private:
  TChannel& Channel;
  TFastIni& Snapshot;
  const std::string Section;
  const int SaveType;
  std::unique_ptr<THeldView> View;
  TChannel* Own = nullptr;
  TRangeChangeFlags Changes = 0;
  struct TLink {
    THeldSetUp* Held;
  };
  std::shared_ptr<TLink> Link = std::make_shared<TLink>(TLink{this});
  bool Hooked = false;
};
