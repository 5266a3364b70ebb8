/*
 * Setters write into one look record and request a repaint only when a value really changes;
 * painting later hands that record to PaintBorder. The font colour takes another path, through the
 * widget's palette, and switches with the warning state. Mouse crossings go to optional callbacks.
 */
#include "controls/Border.h"

#include <QImage>
#include <QPainter>

#include "controls/QPainterCanvas.h"

namespace {
constexpr int ChildPadding = 2;
}

TBorder::TBorder(QWidget* parent) : QWidget(parent), FLayout(new AlignLayout(this, ChildPadding)) {
  // Qt no longer erases the background, so paintEvent must cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ApplyFontColor(FFontColor);
}

template <class T>
void TBorder::Store(T& field, const T& value) {
  if (field == value) return;
  field = value;
  update();
}

void TBorder::SetColor(TColor value) { Store(FLook.Color, value); }
void TBorder::SetWarningColor(TColor value) { Store(FLook.WarningColor, value); }
void TBorder::SetBorderWidthNew(int value) { Store(FLook.BorderWidthNew, value); }
void TBorder::SetBorderFrameShow(bool value) { Store(FLook.BorderFrameShow, value); }
void TBorder::SetBorderLight(int value) { Store(FLook.BorderLight, value); }
void TBorder::SetBorderDark(int value) { Store(FLook.BorderDark, value); }
void TBorder::SetBorderDirection(TBorderDirection value) { Store(FLook.BorderDirection, value); }

void TBorder::SetWarning(bool value) {
  // An unchanged state returns here, so a font colour set during a warning waits until Warning
  // flips.
  if (FLook.Warning == value) return;
  FLook.Warning = value;
  ApplyFontColor(value ? FWarningFontColor : FFontColor);
  update();
}

void TBorder::ApplyFontColor(TColor value) {
  FPanelFontColor = value;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(value));
  setPalette(p);
}

void TBorder::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  // The pixels start undefined; PaintBorder has to fill them.
  QImage image(size(), QImage::Format_RGB32);
  {
    // The inner scope ends this painter before the image is drawn.
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    PaintBorder(canvas, width(), height(), FLook);
  }
  QPainter(this).drawImage(0, 0, image);
}

void TBorder::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TBorder::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (OnMouseLeave) OnMouseLeave(this);
}
