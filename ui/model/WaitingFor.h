#pragma once
// The small modal wait with its "Cancel": for the calibrator to finish a step, or for one
// complete sweep of the active channel. The waits and their timer live here without a
// widget; the dialog of the program derives from it and shows itself modally, a test or
// a run without a window waits on the event loop alone. A wait returns false when the
// program shuts down meanwhile, as its Cancel does.

#include <cstdint>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "platform/base/EventLoop.h"

class TWaitingFor : public TObject {
 public:
  static constexpr std::int64_t CalTimerMs = 20;
  enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

  TWaitingFor() = default;
  ~TWaitingFor() override;
  TWaitingFor(const TWaitingFor&) = delete;
  TWaitingFor& operator=(const TWaitingFor&) = delete;

  // Until the calibrator of the main window no longer measures; true when that ended it.
  bool WaitForCalibration();
  // A restart of the active channel's sweep, then until that range completes a sweep;
  // true when it did. The range's sweep-complete closure is cleared however the wait ends.
  bool WaitForMeasurement();
  // The 20 ms tick of the calibration wait.
  void CalTimerTimer();
  // Ends the wait with this result (the dialog's "Cancel" gives mrCancel).
  void SetModalResult(int result);

  const std::string& Label1() const { return FLabel1; }
  bool CalTimerRunning() const { return CalTimer != 0; }

 protected:
  // Shows the wait until SetModalResult ends it or the program shuts down, and answers
  // the result (mrCancel for a shutdown). This one pumps the event loop with no window.
  virtual int ShowModal();
  // The result was set while the wait is shown.
  virtual void CloseModal(int result) { (void)result; }
  // Label1 changed.
  virtual void LabelChanged() {}
  int ModalResult = mrNone;

 private:
  void SetLabel1(const std::string& text);
  int RunModal();
  void StopCalTimer();
  std::string FLabel1;
  TTimerId CalTimer = 0;
  bool Showing = false;
};

inline constexpr TModuleRef<TWaitingFor> WaitingFor{};
