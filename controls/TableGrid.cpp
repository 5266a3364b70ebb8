#include "controls/TableGrid.h"

#include <QBitmap>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include "controls/QPainterCanvas.h"

namespace {

// A 16 x 16 black cursor with a white rim from a list of strokes.
QCursor Drawn(const std::vector<QLine>& strokes, int hx, int hy) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::white, 3));
  for (const auto& l : strokes) p.drawLine(l);
  p.setPen(QPen(Qt::black, 1));
  for (const auto& l : strokes) p.drawLine(l);
  p.end();
  return QCursor(pm, hx, hy);
}

}  // namespace

QCursor TTableGrid::GridCursor(const char* name) {
  const std::string n = name;
  if (n == "CR_PLUS") return Drawn({{7, 1, 7, 13}, {1, 7, 13, 7}}, 7, 7);
  if (n == "CR_CROSS") return Drawn({{7, 3, 7, 11}, {3, 7, 11, 7}}, 7, 7);
  if (n == "CR_RIGHT") return Drawn({{2, 7, 13, 7}, {13, 7, 9, 3}, {13, 7, 9, 11}}, 13, 7);
  if (n == "CR_DOWN") return Drawn({{7, 2, 7, 13}, {7, 13, 3, 9}, {7, 13, 11, 9}}, 7, 13);
  if (n == "CR_LEFTTOP") return Drawn({{2, 2, 12, 12}, {2, 2, 2, 8}, {2, 2, 8, 2}}, 2, 2);
  return QCursor(Qt::ArrowCursor);
}

TTableGrid::TTableGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(GridCursor("CR_PLUS"));
  resize(200, 200);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { BarAction(0, a); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { BarAction(1, a); });
  SetClientSize(viewport()->width(), viewport()->height());
}

TTableGrid::~TTableGrid() { StopBlink(); }

void TTableGrid::InvalidateAll() { viewport()->update(); }

void TTableGrid::InvalidateRect(const TRect& r) {
  if (!IsRectEmpty(r)) viewport()->update(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void TTableGrid::RedrawCell(int col, int row) {
  const TRect r = CellRectToClient(GetCellRect(col, row));
  InvalidateRect({r.Left - 3, r.Top - 3, r.Right + 3, r.Bottom + 3});
}

void TTableGrid::SetScrollBar(int bar, int max, int pos) {
  QScrollBar* sb = bar == 0 ? horizontalScrollBar() : verticalScrollBar();
  FSyncing = true;
  sb->setRange(0, max);
  sb->setPageStep(bar == 0 ? std::max(1, ClientWidth()) : std::max(1, ClientHeight()));
  sb->setSingleStep(SmallStep());
  sb->setValue(pos);
  FSyncing = false;
  // A range of 0 hides the bar: each bar shows exactly when its content overflows.
  FBarShown[bar == 0 ? 0 : 1] = max > 0;
  ApplyBarPolicy(bar);
}

void TTableGrid::ShowHideScrollBar(bool horz, bool) {
  // The vertical bar is hidden until its range is set, which follows at once; only the
  // states the ranges leave reach the widget, so a bar that stays shown does not vanish
  // and come back (each time resizing the viewport) on every recalculation.
  FBarShown[0] = horz;
  FBarShown[1] = false;
}

void TTableGrid::ApplyBarPolicy(int bar) {
  const Qt::ScrollBarPolicy policy = FBarShown[bar == 0 ? 0 : 1] ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (bar == 0 && horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
  if (bar != 0 && verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void TTableGrid::Recalculate() {
  if (FInRecalculate) {
    FRecalculateAgain = true;
    return;
  }
  FInRecalculate = true;
  // Judged first on the room without bars: from the viewport that shown bars leave, two
  // bars each keep the other up (each takes the room whose lack calls for the other) after
  // the grid has grown to hold its whole table.
  // (Qt's maximumViewportSize still takes off a bar whose policy is "always on".)
  const QSize room = contentsRect().size();
  if (room.width() != ClientWidth() || room.height() != ClientHeight()) {
    FRecalculateAgain = false;
    SetClientSize(room.width(), room.height());
  }
  // Showing one bar narrows the room and may call for the other: three passes settle it.
  for (int pass = 0; pass < 3; ++pass) {
    FRecalculateAgain = false;
    TTableGridModel::Recalculate();
    // A viewport resized while it was being shown tells nobody; its size is read here.
    const QSize v = viewport()->size();
    if (v.width() != ClientWidth() || v.height() != ClientHeight()) SetClientSize(v.width(), v.height());
    if (!FRecalculateAgain) break;
  }
  FInRecalculate = false;
}

void TTableGrid::BarAction(int bar, int action) {
  QScrollBar* sb = bar == 0 ? horizontalScrollBar() : verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: Scroll(bar, TScrollAction::LineUp); break;
    case QAbstractSlider::SliderSingleStepAdd: Scroll(bar, TScrollAction::LineDown); break;
    case QAbstractSlider::SliderPageStepSub: Scroll(bar, TScrollAction::PageUp); break;
    case QAbstractSlider::SliderPageStepAdd: Scroll(bar, TScrollAction::PageDown); break;
    case QAbstractSlider::SliderMove: Scroll(bar, TScrollAction::Thumb, sb->sliderPosition()); break;
    default: return;
  }
  // The model's offset wins over the slider's own step.
  sb->setSliderPosition(bar == 0 ? HorzOffset() : VertOffset());
}

void TTableGrid::scrollContentsBy(int, int) {
  if (FSyncing) return;
  viewport()->update();
}

int TTableGrid::TextWidth(const TFont& font, const std::string& text) const {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int TTableGrid::TextHeight(const TFont& font) const { return QFontMetrics(ToQFont(font)).height(); }

void TTableGrid::InvalidateCaret() {
  if (Col() < 0 || Col() >= ColCount()) {
    viewport()->update();
    return;
  }
  viewport()->update(FCaret.X, FCaret.Y, 1, TextHeight(Columns[Col()].Font()) + 2);
}

void TTableGrid::ShowCaret(TPoint at) {
  if (FCaretShown) InvalidateCaret();
  FCaret = at;
  FCaretShown = true;
  // Every move shows the caret at once and starts its blink afresh, so it never vanishes
  // while the operator types.
  FCaretOn = true;
  StopBlink();
  const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (half > 0 && EventLoop) FBlinkTimer = EventLoop->startTimer(half, true, [this] { BlinkCaret(); });
  InvalidateCaret();
}

void TTableGrid::HideCaret() {
  StopBlink();
  if (!FCaretShown) return;
  FCaretShown = false;
  FCaretOn = false;
  InvalidateCaret();
}

void TTableGrid::BlinkCaret() {
  FCaretOn = !FCaretOn;
  InvalidateCaret();
}

void TTableGrid::StopBlink() {
  if (FBlinkTimer != 0 && EventLoop) EventLoop->stopTimer(FBlinkTimer);
  FBlinkTimer = 0;
}

void TTableGrid::CursorChanged(TGridCursor c) {
  switch (c) {
    case TGridCursor::Default: viewport()->setCursor(Qt::ArrowCursor); break;
    case TGridCursor::LeftTop: viewport()->setCursor(GridCursor("CR_LEFTTOP")); break;
    case TGridCursor::Right: viewport()->setCursor(GridCursor("CR_RIGHT")); break;
    case TGridCursor::Down: viewport()->setCursor(GridCursor("CR_DOWN")); break;
    case TGridCursor::Plus: viewport()->setCursor(GridCursor("CR_PLUS")); break;
    case TGridCursor::Split: viewport()->setCursor(Qt::SplitHCursor); break;
    case TGridCursor::Cross: viewport()->setCursor(GridCursor("CR_CROSS")); break;
  }
}

void TTableGrid::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string TTableGrid::GetClipboardText() const {
  return QGuiApplication::clipboard()->text().toStdString();
}

void TTableGrid::paintEvent(QPaintEvent*) {
  const QSize v = viewport()->size();
  if (v.width() != ClientWidth() || v.height() != ClientHeight()) SetClientSize(v.width(), v.height());
  QPainter painter(viewport());
  TQPainterCanvas canvas(painter);
  Paint(canvas);
  if (CaretVisible() && Editing() && hasFocus() && !Updating() && Col() >= 0) {
    const int h = TextHeight(Columns[Col()].Font()) + 2;
    painter.fillRect(FCaret.X, FCaret.Y, 1, h, Qt::black);
  }
}

void TTableGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  SetClientSize(viewport()->width(), viewport()->height());
  EnsureVisible(Col(), Row());
}

void TTableGrid::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  // Bars set while the grid was hidden came from a viewport Qt had not laid out, and a
  // hidden scroll area does not lay it out again when its bars change: judge them anew.
  Recalculate();
}

void TTableGrid::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  // Only a font set on the grid itself counts: the grid keeps its own font, not its
  // parent's. Every column takes it, as a change of the grid's font does.
  if (e->type() == QEvent::FontChange && testAttribute(Qt::WA_SetFont)) {
    const QFont f = font();
    TFont grid = Font();
    grid.Name = f.family().toStdString();
    grid.Height = QFontInfo(f).pixelSize();
    grid.Bold = f.weight() >= QFont::Bold;
    if (!(grid == Font())) SetFont(grid);
  }
}

bool TTableGrid::event(QEvent* e) {

  // Tab moves the focus on; the grid's own keys reach keyPressEvent.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape && Editing()) e->accept();
  }
  return QAbstractScrollArea::event(e);
}

void TTableGrid::Type(std::string chr) {
  if (OnKeyPress) OnKeyPress(this, chr);
  if (!chr.empty()) KeyPress(chr);
}

void TTableGrid::keyPressEvent(QKeyEvent* e) {
  if (!Enabled() || ColCount() == 0 || RowCount() == 0) {
    e->ignore();
    return;
  }
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  TGridKey key = TGridKey::Other;
  switch (e->key()) {
    case Qt::Key_Left: key = TGridKey::Left; break;
    case Qt::Key_Right: key = TGridKey::Right; break;
    case Qt::Key_Up: key = TGridKey::Up; break;
    case Qt::Key_Down: key = TGridKey::Down; break;
    case Qt::Key_Home: key = TGridKey::Home; break;
    case Qt::Key_End: key = TGridKey::End; break;
    case Qt::Key_PageUp: key = TGridKey::PageUp; break;
    case Qt::Key_PageDown: key = TGridKey::PageDown; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TGridKey::Enter; break;
    case Qt::Key_Delete: key = TGridKey::Delete; break;
    case Qt::Key_C: key = ctrl ? TGridKey::C : TGridKey::Other; break;
    case Qt::Key_V: key = ctrl ? TGridKey::V : TGridKey::Other; break;
    case Qt::Key_X: key = ctrl ? TGridKey::X : TGridKey::Other; break;
    default: break;
  }
  const bool own = key != TGridKey::Other && KeyDown(key, shift, ctrl);
  int code = e->key();
  if (OnKeyDown) OnKeyDown(this, code, e->modifiers());
  if (own || code == 0) {
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Backspace) {
    Type("\b");
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    if (!Editing()) {
      e->ignore();  // a dialog's Esc still closes it
      return;
    }
    Type("\x1b");
    e->accept();
    return;
  }
  const QString text = e->text();
  if (!ctrl && !text.isEmpty() && text[0].unicode() >= 32) {
    for (const uint u : text.toUcs4()) {
      const char32_t c = u;
      Type(QString::fromUcs4(&c, 1).toStdString());
    }
    e->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void TTableGrid::keyReleaseEvent(QKeyEvent* e) {
  if (!Enabled() || ColCount() == 0 || RowCount() == 0) {
    e->ignore();
    return;
  }
  int code = e->key();
  if (OnKeyUp) OnKeyUp(this, code, e->modifiers());
  QAbstractScrollArea::keyReleaseEvent(e);
}

namespace {
TGridButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return TGridButton::Right;
  if (b == Qt::MiddleButton) return TGridButton::Middle;
  return TGridButton::Left;
}
}  // namespace

void TTableGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  MouseDown(p.x(), p.y(), ButtonOf(e->button()), (e->modifiers() & Qt::ShiftModifier) != 0);
  if (Enabled()) setFocus(Qt::MouseFocusReason);
  FClickPending = e->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress;
  if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
  e->accept();
}

void TTableGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
  mousePressEvent(e);
}

void TTableGrid::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  MouseMove(p.x(), p.y(), (e->buttons() & Qt::LeftButton) != 0);
  if (OnMouseMove) OnMouseMove(this, e->buttons(), e->modifiers(), p.x(), p.y());
}

void TTableGrid::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  MouseUp(p.x(), p.y());
  // A click is a left press and release on the grid, the release inside it.
  const bool click = FClickPending && e->button() == Qt::LeftButton && viewport()->rect().contains(p);
  if (e->button() == Qt::LeftButton) FClickPending = false;
  if (click && OnClick) OnClick(this);
  if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TTableGrid::wheelEvent(QWheelEvent* e) {
  if (!Enabled()) return;
  MouseWheel(e->angleDelta().y());
  e->accept();
}

void TTableGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update();
}

void TTableGrid::focusOutEvent(QFocusEvent* e) {
  ForceEditEnd();
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}
