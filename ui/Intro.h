#pragma once
// The splash window shown while the program starts: visible from its creation, on top,
// 800 x 600 and centred. It closes 20 s after it is made, or 10 ms after the main window
// reports the instrument ready, or at once when a box opens, and then frees itself.

#include <QWidget>
#include <cstdint>

#include "core/AppContext.h"
#include "platform/base/EventLoop.h"

class TIntro : public QWidget {
 public:
  static constexpr std::int64_t CloseMs = 20000;
  static constexpr std::int64_t ReadyCloseMs = 10;

  // Shows itself; its timer runs on the installed event loop.
  TIntro();
  ~TIntro() override;
  TIntro(const TIntro&) = delete;
  TIntro& operator=(const TIntro&) = delete;

  // Installs the main window's ready hook, which shortens the close timer.
  void FormShow();
  // Clears the hook.
  void FormHide();
  // The close timer: stops, hides the splash and frees it.
  void Timer1Timer();
  // Ends the splash at once, as its timer does: a box the operator must read is opening,
  // and the splash, on top of everything, would hide it.
  void EndNow();
  // The interval the close timer runs with now; 0 when stopped.
  std::int64_t TimerInterval() const { return Interval; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StartTimer(std::int64_t intervalMs);
  void StopTimer();
  TTimerId Timer1 = 0;
  std::int64_t Interval = 0;
};

inline constexpr TModuleRef<TIntro> Intro{};
