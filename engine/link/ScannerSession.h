#pragma once
// The device session as the sweep scheduler uses it: it comes up and goes down, takes
// request batches, holds the replies under the reader's lock while the scheduler processes
// them, abandons what is in flight, reloads the DSP program and carries vendor requests.
// The scheduler hooks its callbacks; everything here runs on the GUI thread.

#include <functional>
#include <vector>

#include "engine/link/RequestBatch.h"
#include "engine/link/UsbProtocol.h"
#include "engine/link/VendorPort.h"

class IScannerSession : public IVendorPort {
 public:
  // Starts looking for the instrument; the session comes up through OnDeviceReady.
  virtual void Probe() = 0;
  // When up: OnSessionStopped, the threads ended, the device closed. Nothing otherwise.
  virtual void Stop() = 0;
  // The session is up: requests may be queued.
  virtual bool Active() const = 0;
  // An instrument is being probed or booted and should come up soon.
  virtual bool Arriving() const { return false; }
  bool SessionActive() const override { return Active(); }

  // The batch goes to the back of the writer's queue; nothing while not active.
  virtual void QueueBatch(TSharedBatch batch) = 0;
  // True with the reader's lock held when replies wait; false (no lock) otherwise.
  virtual bool LockReplies() = 0;
  // The waiting replies; only between a true LockReplies and ReleaseReplies.
  virtual const std::vector<TCmdReply>& GetReplies() = 0;
  // The replies dropped and the lock left.
  virtual void ReleaseReplies() = 0;
  // Abandons every batch in flight; replies to them never arrive.
  virtual void Resync() = 0;
  // The selected model's DSP program loaded again; false when that failed.
  virtual bool ReloadDspProgram() = 0;

  // Callbacks, fired on the GUI thread.
  std::function<void()> OnDeviceReady;
  std::function<void()> OnModelDetected;
  // The load that followed OnModelDetected ended without booting the instrument.
  std::function<void()> OnLoadFailed;
  std::function<void()> OnReplies;
  std::function<void()> OnIOError;
  // The session is stopping (I/O error, close, program end).
  std::function<void()> OnSessionStopped;
};
