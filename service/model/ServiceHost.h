#pragma once
// What the service tools get from the main window besides boxes and dialogs: the preset,
// the active channel, view and trace, the waits, the calibrator, sensor zeroing, the file
// dialog bracket and the calibration hand-off. The active objects are looked up again on
// every call, since any pump may change them.

#include <functional>

#include "ui/model/softkeys/SoftKeyTable.h"

class TCalibrator;
class TChannel;
class TTrace;
class TView;

// The calibration sub-pages a service form returns from.
enum class TCalibrationPage { Full1Port, Full2Port, OnePath2Port };

class IServiceHost {
 public:
  virtual ~IServiceHost() = default;

  // The main window's preset.
  virtual void Preset() = 0;
  // The active channel, its window and trace; nullptr while there is none.
  virtual TChannel* ActiveChannel() = 0;
  virtual TView* ActiveView() = 0;
  virtual TTrace* ActiveTrace() = 0;
  // On the active channel window; nothing while there is none.
  virtual void SetTraceLayout(int layout) = 0;
  virtual void SetShowSegmBaseOrder(bool on) = 0;

  // A restart of the active channel's sweep, then until it completes; false when cancelled
  // or the program shuts down meanwhile.
  virtual bool WaitForMeasurement() = 0;
  // Until the calibrator no longer measures; false when cancelled or shut down.
  virtual bool WaitForCalibration() = 0;
  // The one calibrator of the main window.
  virtual TCalibrator* Calibrator() = 0;
  // Zeroes the power sensor with the source output off meanwhile and restored after.
  virtual void ZeroPowerSensor() = 0;

  // Around every file dialog a service tool opens.
  virtual void BeforeFileDialog() = 0;
  virtual void AfterFileDialog(PageId page) = 0;

  // Brings the "Calibration" page to the front with its title key linked.
  virtual void ShowCalibrationPage() = 0;
  // The handler run once when the named sub-page hides; an empty one clears it.
  virtual void SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) = 0;
};
