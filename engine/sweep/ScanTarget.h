#pragma once
// What the sweep scheduler uses of a channel's range: the passes and per-point hardware
// settings it builds requests from, the trigger and single-point settings that decide
// whether the range is swept, the stores and notifications that take the replies, the
// end-of-sweep bookkeeping, and the two closures through which the range reaches the
// scheduler (its change notification and its restart request).

#include <array>
#include <cstdint>
#include <functional>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/link/SynthRecord.h"
#include "engine/power/PowerWords.h"

enum class TTriggerMode : std::uint8_t {
  Hold = 0,        // the scheduler does not sweep the range
  Single = 1,      // one sweep, then back to hold
  Continuous = 2,
};

// The settings of both synthesizer chains for one point and pass.
struct TSynthBlock {
  TSynthRecord Source;  // chain 0
  TSynthRecord Lo;      // chain 1
  friend bool operator==(const TSynthBlock&, const TSynthBlock&) = default;
};

// Bits of a source port's pass set.
namespace Pass {
inline constexpr std::uint32_t Ordinary = 1;
// Frequency-offset mode: the receivers at the source port's frequency.
inline constexpr std::uint32_t OffsetReflection = 2;
// Frequency-offset mode: the receivers at the other port's frequency.
inline constexpr std::uint32_t OffsetTransmission = 4;
inline constexpr std::uint32_t All = Ordinary | OffsetReflection | OffsetTransmission;
}  // namespace Pass

// The readings of one reply: A the port-1 test receiver, B the port-2 test receiver, R the
// source port's reference receiver.
struct TReceiverReadings {
  TComplex A, B, R;
};

class IScanTarget {
 public:
  virtual ~IScanTarget() = default;

  // Installed by the scheduler: restart the sweeps of this range.
  std::function<void(TObject* Sender)> OnRestart;
  // The range's change notification, which the scheduler installs, and takes away while
  // it switches the range's trigger mode itself.
  virtual std::function<void(TObject* Sender)>& ChangeNotification() = 0;

  // --- What is swept.
  // Per source port (0, 1) the set of Pass bits; 0 when the port is not a source.
  virtual std::uint32_t GetPortPasses(int sourcePort) const = 0;
  virtual TTriggerMode GetTriggerMode() const = 0;
  virtual void SetTriggerMode(TTriggerMode value) = 0;
  // One point of one source port only, whatever the trigger mode.
  virtual bool GetSinglePointMode() const = 0;
  virtual int GetSinglePointPort() const = 0;
  virtual int GetSinglePointIndex() const = 0;
  virtual bool GetFOMState() const = 0;
  // While set, the replies for this range are discarded.
  virtual bool GetStoreSuppressed() const = 0;

  // --- The point list; indexes below GetScanPointCount() only.
  virtual int GetScanPointCount() const = 0;
  virtual double GetScanPointFrequency(int point) const = 0;  // Hz
  virtual double GetScanPointDelay(int point) const = 0;      // s
  virtual double GetScanPointIFBW(int point) const = 0;       // Hz
  // Both ports at the point frequency.
  virtual const TSynthBlock& GetSynthBlock(int point) const = 0;
  // Frequency-offset mode: the source at its port's frequency, the receivers at theirs.
  virtual const TSynthBlock& GetFOMSynthBlock(int point, int sourcePort, int receiverPort) const = 0;
  virtual TPowerCode GetPointPowerCode(int point, int port) const = 0;

  // --- Storing one reply: A the port-1 test receiver, B the port-2 test receiver, R the
  // source port's reference receiver.
  virtual void StoreMeasuredPoint(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                  const TComplex& r) = 0;
  // The replies of one source port for the points first, first + 1, ... first + count - 1,
  // in that order: what storing them one by one gives. Replies arrive in such runs (a sweep
  // measures every point of one source port before the next port), and a range may store a
  // run faster than its points one by one.
  virtual void StoreMeasuredRun(int sourcePort, int first, const TReceiverReadings* readings, int count) {
    for (int k = 0; k < count; ++k)
      StoreMeasuredPoint(sourcePort, first + k, readings[k].A, readings[k].B, readings[k].R);
  }
  virtual void StoreFOMReflection(int sourcePort, int point, const TComplex& a, const TComplex& b,
                                  const TComplex& r) = 0;
  virtual void StoreFOMTransmission(int sourcePort, int point, const TComplex& a, const TComplex& b) = 0;
  // The points stored since the last call, to the listeners.
  virtual void NotifyPointsUpdated(bool& redraw) = 0;
  // The range's batch has ended.
  virtual void NotifySweepDone(bool& redraw) = 0;

  // --- Averaging and the end of a sweep.
  virtual bool GetAverageEnabled() const = 0;
  virtual int GetAverageCount() const = 0;
  virtual int GetAverageFactor() const = 0;
  // Counts the sweep just ended into the average.
  virtual void CountAveragedSweep() = 0;
  // The range's end-of-sweep processing, after CountAveragedSweep.
  virtual void SweepFinished() = 0;

  // --- The instrument connected: its factory tables may have changed.
  virtual void UpdateAllPowerCodes() = 0;
  virtual void UpdateSystemCalTerms() = 0;
};
