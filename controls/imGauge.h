#pragma once
// The sweep activity gauge: a short gradient bar stepping across the control and wrapping
// around, one way or back and forth; stepped by its owner or by its own timer on the
// event loop.

#include <QWidget>

#include "controls/model/GaugePaint.h"
#include "platform/base/EventLoop.h"

class TimGauge : public QWidget {
 public:
  explicit TimGauge(QWidget* parent = nullptr);
  ~TimGauge() override;

  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool value);
  TGaugeDirection GaugeDirection() const { return FGaugeDirection; }
  void SetGaugeDirection(TGaugeDirection value);
  unsigned GaugeSize() const { return FGaugeSize; }
  // Limited to the control's width.
  void SetGaugeSize(unsigned value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  int Percent() const { return FPercent; }
  // Limited to 0..100.
  void SetPercent(int value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned value);
  unsigned StepSize() const { return FStepSize; }
  // Steps of 100 % or more are ignored.
  void SetStepSize(unsigned value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  bool MovingRight() const { return FMovingRight; }
  bool IsAnimating() const { return FIsAnimating; }
  void SetIsAnimating(bool value);

  // Advances by `step` percent; past 100 it wraps to 0 and, going both ways, turns.
  void Next(unsigned step);
  void StartAnimation() { SetIsAnimating(true); }
  void StopAnimation() { SetIsAnimating(false); }
  // The animation timer's step.
  void DoStep(QObject* Sender);

  TGaugeLook Look() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void StartTimer();
  void StopTimer();

  bool FCtl3D = false;
  TGaugeDirection FGaugeDirection = gdRight;
  unsigned FGaugeSize = 50;
  TBorderStyle FBorderStyle = bsSingle;
  int FPercent = 0;
  unsigned FInterval = 10;
  unsigned FStepSize = 1;
  TColor FColor = clBtnFace;
  bool FMovingRight = true;
  bool FIsAnimating = false;
  TTimerId Timer = 0;
  IEventLoop* TimerLoop = nullptr;
};
