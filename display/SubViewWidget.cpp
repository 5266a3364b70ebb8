#include "display/SubViewWidget.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include "controls/QPainterCanvas.h"

TSubViewWidget::TSubViewWidget(ISubViewOwner* owner, TChannel* channel, QWidget* parent)
    : QWidget(parent), Owned(std::make_unique<TSubView>(owner, channel)), FPanel(Owned.get()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  FPanel->Resize(width(), height());
}

// The owner has laid the panel out; the widget's own size arrives with its first resize.
TSubViewWidget::TSubViewWidget(TSubView& panel, QWidget* parent) : QWidget(parent), FPanel(&panel) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSubViewWidget::SetScreenGeometry(int x0, int screenWidth) {
  FixedScreen = std::make_pair(x0, screenWidth);
  UpdateScreenGeometry();
}

void TSubViewWidget::UpdateScreenGeometry() {
  if (FixedScreen) {
    FPanel->ScreenX0 = FixedScreen->first;
    FPanel->ScreenWidth = FixedScreen->second;
    return;
  }
  FPanel->ScreenX0 = mapToGlobal(QPoint(0, 0)).x();
  const QScreen* s = screen();
  FPanel->ScreenWidth = s != nullptr ? s->geometry().width() : 1;
}

void TSubViewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQPainterCanvas canvas(painter);
  UpdateScreenGeometry();
  FPanel->Paint(canvas);
  if (OnPainted) OnPainted();
}

void TSubViewWidget::resizeEvent(QResizeEvent* event) {
  FPanel->Resize(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

void TSubViewWidget::leaveEvent(QEvent* event) {
  FPanel->ClearAllHover();
  QWidget::leaveEvent(event);
}

void TSubViewWidget::focusOutEvent(QFocusEvent* event) {
  FPanel->ClearAllHover();
  QWidget::focusOutEvent(event);
}

void TSubViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (OnDoubleClick) OnDoubleClick(event);
}
