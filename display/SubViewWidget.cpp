/*
 * Lets a panel live in a Qt widget, either one the widget owns or one laid out elsewhere; both are
 * reached through FPanel. Mouse, size, focus and paint events are passed on in widget coordinates,
 * and after a mouse press, move or release the widget takes on the cursor the panel asks for. The
 * panel can also ask back for the colour of a pixel, read from a picture of the widget.
 */
#include "display/SubViewWidget.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include "controls/InplacedEditors.h"
#include "controls/QPainterCanvas.h"
#include "display/ScreenCursors.h"

// FPanel takes its pointer from Owned, so Owned must stay declared before it in the class.
TSubViewWidget::TSubViewWidget(ISubViewOwner* owner, TChannel* channel, QWidget* parent)
    : QWidget(parent), Owned(std::make_unique<TSubView>(owner, channel)), FPanel(Owned.get()) {
  Init();
  FPanel->Resize(width(), height());
}

// The owner has laid the panel out; the widget's own size arrives with its first resize.
TSubViewWidget::TSubViewWidget(TSubView& panel, QWidget* parent) : QWidget(parent), FPanel(&panel) { Init(); }

void TSubViewWidget::Init() {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Hovering shows what can be grabbed.
  setMouseTracking(true);
  // The panel's editors and lists open over this widget.
  SetEditWindow(this, FPanel);
  FPanel->PixelSource = [this](int x, int y) -> std::optional<TColor> {
    // grab() paints the widget anew through paintEvent, so one picture is kept for further reads.
    if (!PressImage) PressImage = grab().toImage();
    // The picture is in device pixels: at a ratio of 1.5, x = 10 is read at 15.
    const qreal ratio = PressImage->devicePixelRatio();
    const QPoint p(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    if (!PressImage->valid(p)) return std::nullopt;
    const QRgb c = PressImage->pixel(p);
    return RGBColor(qRed(c), qGreen(c), qBlue(c));
  };
}

void TSubViewWidget::ApplyCursor() {
  const QCursor c = ScreenCursor(FPanel->Cursor);
  // All drawn cursors report the shape BitmapCursor, so the shape cannot tell one from another;
  // they are set each time, stock shapes only on a change.
  if (cursor().shape() != c.shape() || c.shape() == Qt::BitmapCursor) setCursor(c);
}

void TSubViewWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Dropped before the press so that its reads see the present picture, and again after it so that
  // no later read gets a stale one.
  PressImage.reset();
  FPanel->MouseDown(event->button() == Qt::LeftButton, p.x(), p.y());
  PressImage.reset();
  ApplyCursor();
  QWidget::mousePressEvent(event);
}

void TSubViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  FPanel->MouseMove(p.x(), p.y());
  ApplyCursor();
  QWidget::mouseMoveEvent(event);
}

void TSubViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  FPanel->MouseUp(p.x(), p.y());
  ApplyCursor();
  QWidget::mouseReleaseEvent(event);
}

void TSubViewWidget::SetScreenGeometry(int x0, int screenWidth) {
  // From now on this pair stands in for the real screen, at each paint too.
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
  // Without a screen the width is 1, so it is never 0 for that reason.
  FPanel->ScreenWidth = s != nullptr ? s->geometry().width() : 1;
}

void TSubViewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQPainterCanvas canvas(painter);
  // The window may have moved since the last paint, so its place is read afresh before the panel
  // paints.
  UpdateScreenGeometry();
  FPanel->Paint(canvas);
  // Runs while the painter is still active on this widget.
  if (OnPainted) OnPainted();
}

void TSubViewWidget::resizeEvent(QResizeEvent* event) {
  FPanel->Resize(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

// No further move event comes once the pointer has left, so the hover marks are cleared here.
void TSubViewWidget::leaveEvent(QEvent* event) {
  FPanel->ClearAllHover();
  QWidget::leaveEvent(event);
}

void TSubViewWidget::focusOutEvent(QFocusEvent* event) {
  FPanel->ClearAllHover();
  QWidget::focusOutEvent(event);
}

// Qt delivers the second press of a double click as this event alone: it is a press too.
void TSubViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // The panel gets MouseDown before any double-click handling, with every button; only the left
  // one goes on from here. OnDoubleClick, when set, replaces the panel's own DblClick.
  mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (OnDoubleClick)
    OnDoubleClick(event);
  else
    FPanel->DblClick();
}
