#pragma once
// The wait of a calibration acquisition: the call parks while the calibrator measures
// (ParkUntil, platform/base/OwnStack.h), and other clients, the operator and the
// instrument are served meanwhile. It has no time limit while the link works, but it
// cannot hang:
// a link that goes down (no instrument, a pulled cable, a closed session) brings no more
// sweeps, and a program that shuts down frees what the wait would look at.

#include <cstdint>
#include <functional>

class IEventLoop;

enum class TCalibrationWaitEnd : std::uint8_t {
  Idle,             // the measurement ended: its standard was stored or given up
  ScannerInactive,  // the link to the instrument is down
  ShuttingDown,     // the program shuts down: touch nothing any more
};

// What the wait looks at, read anew after every round of events.
struct TCalibrationWaitProbe {
  std::function<bool()> ShuttingDown;
  std::function<bool()> Measuring;  // the measurement the call started still runs
  std::function<bool()> ScannerActive;
};

// Tests the state before the first pause, then waits until one of the three ends holds.
// The shutdown wins over the others, and a link that went down over an idle calibrator:
// the main window cancels the measurement when the link drops, so an idle calibrator
// with the link down is a measurement lost, not one that ended.
TCalibrationWaitEnd WaitForCalibrator(IEventLoop& loop, const TCalibrationWaitProbe& probe);
