/*
 * Each show restarts a repeating timer; the tick past the limit, or destruction, stops it.
 */
#include "ui/model/OSKContext.h"

#include "platform/base/Clock.h"

TOSKContext::~TOSKContext() { StopTimer(); }

void TOSKContext::StopTimer() {
  if (Timer != 0 && EventLoop) EventLoop->stopTimer(Timer);
  Timer = 0;
}

void TOSKContext::FormShow() {
  FShowing = true;
  ShownAtMs = MonotonicClock().NowMs();
  // Showing again would otherwise overwrite the id of a running timer.
  StopTimer();
  if (EventLoop) Timer = EventLoop->startTimer(TimerMs, true, [this] { OSKContextTimerTimer(); });
}

void TOSKContext::OSKContextTimerTimer() {
  if (MonotonicClock().NowMs() - ShownAtMs <= ShowMs) return;
  StopTimer();
  FShowing = false;
  HideForm();
}
