/*
 * Keeps the state of a sweep gauge, moves it and paints it. Setters store a value and request a
 * repaint when the picture depends on it; Next moves the position, called from outside or by the
 * timer through DoStep. Painting takes a snapshot from Look and draws it into an image first.
 * Timer and TimerLoop are set together by StartTimer and cleared together by StopTimer.
 */
#include "controls/imGauge.h"

#include <QImage>
#include <algorithm>
#include <QPainter>

#include "controls/QPainterCanvas.h"
#include "core/Types.h"

TimGauge::TimGauge(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the whole widget with its image, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(100, 25);
}

TimGauge::~TimGauge() { StopTimer(); }

void TimGauge::SetCtl3D(bool value) {
  if (StoreChanged(FCtl3D, value)) update();
}

// gdBoth leaves the present direction of movement as it is; Next turns it at the next wrap.
void TimGauge::SetGaugeDirection(TGaugeDirection value) {
  FGaugeDirection = value;
  if (value == gdLeft) FMovingRight = false;
  if (value == gdRight) FMovingRight = true;
  update();
}

void TimGauge::SetGaugeSize(unsigned value) {
  value = std::min(value, static_cast<unsigned>(std::max(width(), 0)));
  if (FGaugeSize == value) return;
  FGaugeSize = value;
  update();
}

void TimGauge::SetBorderStyle(TBorderStyle value) {
  if (StoreChanged(FBorderStyle, value)) update();
}

void TimGauge::SetPercent(int value) {
  value = std::clamp(value, 0, 100);
  if (FPercent == value) return;
  FPercent = value;
  update();
}

void TimGauge::SetInterval(unsigned value) {
  FInterval = value;
  // A running timer keeps its old interval, so it is started anew. Interval 0 stops the movement
  // while FIsAnimating stays true, and a later non-zero interval resumes it.
  if (FIsAnimating) {
    StopTimer();
    StartTimer();
  }
}

void TimGauge::SetStepSize(unsigned value) {
  if (value < 100) FStepSize = value;
}

void TimGauge::SetColor(TColor value) {
  if (StoreChanged(FColor, value)) update();
}

void TimGauge::SetIsAnimating(bool value) {
  if (!StoreChanged(FIsAnimating, value)) return;
  if (value)
    StartTimer();
  else
    StopTimer();
}

void TimGauge::StartTimer() {
  // A timer of interval 0 never runs.
  IEventLoop* loop = EventLoop.get();
  if (!loop || FInterval == 0) return;
  TimerLoop = loop;
  Timer = loop->startTimer(FInterval, true, [this] { DoStep(this); });
}

void TimGauge::StopTimer() {
  // The timer is stopped only on the loop that started it, and only while that loop is still the
  // installed one; otherwise the stored pointer is not used.
  if (Timer != 0 && TimerLoop && TimerLoop == EventLoop.get()) TimerLoop->stopTimer(Timer);
  Timer = 0;
  TimerLoop = nullptr;
}

void TimGauge::Next(unsigned step) {
  // FPercent stays within 0..100, so the difference is never negative. From 95 a step of 5 reaches
  // 100 exactly; the next step of 5 exceeds the 0 left and wraps.
  if (step > static_cast<unsigned>(100 - FPercent)) {
    FPercent = 0;
    if (FGaugeDirection == gdBoth) FMovingRight = !FMovingRight;
  } else {
    FPercent += static_cast<int>(step);
  }
  update();
}

void TimGauge::DoStep(QObject*) { Next(FStepSize); }

TGaugeLook TimGauge::Look() const {
  return {FColor, FCtl3D, FBorderStyle, FGaugeSize, FPercent, FMovingRight};
}

void TimGauge::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  QImage image(size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    PaintGauge(canvas, width(), height(), Look());
  }
  QPainter(this).drawImage(0, 0, image);
}
