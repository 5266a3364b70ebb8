#pragma once
// The hint that points at the soft keys "Cancel" and "On-Screen Keyboard": shown, it hides
// itself once more than five seconds have passed, checked every 100 ms on the 64-bit
// monotonic clock. This holds its timing; the window of the program derives from it.

#include <cstdint>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "platform/base/EventLoop.h"

class TOSKContext : public TObject {
 public:
  static constexpr std::int64_t TimerMs = 100;
  static constexpr std::int64_t ShowMs = 5000;

  TOSKContext() = default;
  ~TOSKContext() override;
  TOSKContext(const TOSKContext&) = delete;
  TOSKContext& operator=(const TOSKContext&) = delete;

  // The hint became visible: the time is taken and the timer started.
  void FormShow();
  // Hides the hint once more than ShowMs passed since FormShow.
  void OSKContextTimerTimer();
  // Called after a picture went to the desktop's viewer; the hint has nothing to do then.
  void AfterShellPrint() {}

  bool Showing() const { return FShowing; }
  bool TimerRunning() const { return Timer != 0; }

 protected:
  // The window hides itself; the model only marks it hidden.
  virtual void HideForm() {}

 private:
  void StopTimer();
  std::int64_t ShownAtMs = 0;
  TTimerId Timer = 0;
  bool FShowing = false;
};

inline constexpr TModuleRef<TOSKContext> OSKContext{};
