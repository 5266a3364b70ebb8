#pragma once
// What the button widgets share: painting off screen on the parent's background.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "controls/QPainterCanvas.h"
#include "core/Types.h"

// Paints off screen through the canvas, its brush the parent's background (the widget's
// own without a parent), then copies the picture in one go.
template <class Paint>
void PaintOffscreen(QWidget* w, Paint&& paint) {
  if (w->width() <= 0 || w->height() <= 0) return;
  QImage image(w->size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    TQPainterCanvas canvas(painter);
    const QWidget* parent = w->parentWidget();
    canvas.Brush.Color = FromQColor((parent ? parent : w)->palette().color(QPalette::Window));
    paint(canvas);
  }
  QPainter(w).drawImage(0, 0, image);
}
