#include "controls/EmiStringGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/Inplaced.h"
#include "controls/QPainterCanvas.h"

TEmiStringGrid::TEmiStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  SetClientSize(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

QRect TEmiStringGrid::CellRectInWidget(int col, int row) const {
  const TRect r = CellRect(col, row);
  if (IsRectEmpty(r)) return {};
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).translated(viewport()->pos());
}

void TEmiStringGrid::InvalidateCell(int col, int row) {
  const TRect r = CellRect(col, row);
  // One pixel more on each side: the grid line and the last column's black edge.
  if (!IsRectEmpty(r)) viewport()->update(r.Left, r.Top, r.Right - r.Left + 2, r.Bottom - r.Top + 2);
}

void TEmiStringGrid::InvalidateGrid() { viewport()->update(); }

void TEmiStringGrid::ViewChanged() { SyncScrollBars(); }

void TEmiStringGrid::SyncScrollBars() {
  if (FSyncing) return;
  FSyncing = true;
  const auto range = [](int count, int fixed, int visible) { return std::max(count - fixed - visible, 0); };
  // The last page keeps as many rows as fit when scrolled to its end.
  int rowsAtEnd = 0, h = FixedHeight();
  for (int r = RowCount() - 1; r >= FixedRows(); --r) {
    h += RowHeights(r) + 1;
    if (h > ClientHeight() + 1) break;
    ++rowsAtEnd;
  }
  int colsAtEnd = 0, w = FixedWidth();
  for (int c = ColCount() - 1; c >= FixedCols(); --c) {
    w += ColWidths(c) + 1;
    if (w > ClientWidth() + 1) break;
    ++colsAtEnd;
  }
  const int rowRange = range(RowCount(), FixedRows(), rowsAtEnd);
  const int colRange = range(ColCount(), FixedCols(), colsAtEnd);
  // A bar that comes or goes beside the cells leaves each cell where it was: an open cell
  // editor stays open over its cell, neither applied nor cancelled. The scroll area shows
  // or hides a bar by a queued call; it is delivered here, inside this hold.
  const TEditsStayOverResize stay;
  verticalScrollBar()->setRange(0, rowRange);
  verticalScrollBar()->setPageStep(std::max(VisibleRowCount(), 1));
  verticalScrollBar()->setValue(TopRow() - FixedRows());
  horizontalScrollBar()->setRange(0, colRange);
  horizontalScrollBar()->setPageStep(std::max(VisibleColCount(), 1));
  horizontalScrollBar()->setValue(LeftCol() - FixedCols());
  FSyncing = false;
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TEmiStringGrid::scrollContentsBy(int, int) {
  if (FSyncing) return;
  FSyncing = true;
  SetTopRow(FixedRows() + verticalScrollBar()->value());
  SetLeftCol(FixedCols() + horizontalScrollBar()->value());
  FSyncing = false;
  viewport()->update();
}

void TEmiStringGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QSize room = viewport()->size();
  if (room.width() != ClientWidth() || room.height() != ClientHeight()) {
    // The viewport changed by a path no resize event here saw (a bar taken away as the grid
    // was shown, in one language's column widths): the whole of it is painted, or the strip
    // keeps what the screen showed before, and the cells' room follows it after this paint.
    painter.fillRect(viewport()->rect(), ToQColor(Color()));
    QMetaObject::invokeMethod(
        this,
        [this] {
          SetClientSize(viewport()->width(), viewport()->height());
          viewport()->update();
        },
        Qt::QueuedConnection);
  }
  TQPainterCanvas canvas(painter);
  Paint(canvas);
}

void TEmiStringGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  SetClientSize(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

bool TEmiStringGrid::viewportEvent(QEvent* e) {
  // A bar shown or taken away by the scroll area's queued call resizes the viewport alone
  // (a grid grown while hidden loses its bars only once shown): the cells' room follows
  // it, or the strip a bar left keeps whatever the screen showed there before.
  if (e->type() == QEvent::Resize) {
    SetClientSize(viewport()->width(), viewport()->height());
    SyncScrollBars();
  }
  return QAbstractScrollArea::viewportEvent(e);
}

void TEmiStringGrid::keyPressEvent(QKeyEvent* e) {
  e->accept();
  // A key that a cell's editor left alone stays the editor's: the cursor does not move
  // under it and no other editor opens over it.
  if (ChildHasKeyboard()) return;
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  int col = Col(), row = Row();
  switch (e->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_PageUp: row -= VisibleRowCount(); break;
    case Qt::Key_PageDown: row += VisibleRowCount(); break;
    case Qt::Key_Home:
      col = FixedCols();
      if (ctrl) row = FixedRows();
      break;
    case Qt::Key_End:
      col = ColCount() - 1;
      if (ctrl) row = RowCount() - 1;
      break;
    // With goTabs: along the row, on to the next row's first cell; the last cell stays.
    case Qt::Key_Tab:
      if (!(Options() & goTabs)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
      }
      if (col < ColCount() - 1) {
        ++col;
      } else if (row < RowCount() - 1) {
        col = FixedCols();
        ++row;
      }
      break;
    case Qt::Key_Backtab:
      if (!(Options() & goTabs)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
      }
      if (col > FixedCols()) {
        --col;
      } else if (row > FixedRows()) {
        col = ColCount() - 1;
        --row;
      }
      break;
    default: {
      const QString text = e->text();
      // Only single-byte characters reach the handlers, as the original's char keys did.
      if (text.size() == 1 && text[0].unicode() < 0x80 && text[0].unicode() != 0) {
        char key = static_cast<char>(text[0].unicode());
        if (OnKeyPress) OnKeyPress(this, key);
        return;
      }
      QAbstractScrollArea::keyPressEvent(e);
      return;
    }
  }
  MoveCursor(col, row);
}

void TEmiStringGrid::MoveCursor(int col, int row) {
  const int fromCol = Col(), fromRow = Row();
  FocusCell(col, row, false);
  if ((Col() != fromCol || Row() != fromRow) && OnMove) OnMove(this);
}

bool TEmiStringGrid::ChildHasKeyboard() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && focus != this && isAncestorOf(focus);
}

bool TEmiStringGrid::focusNextPrevChild(bool next) {
  return !(Options() & goTabs) && QAbstractScrollArea::focusNextPrevChild(next);
}

void TEmiStringGrid::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  int col = 0, row = 0;
  const QPoint p = e->position().toPoint();
  if (!MouseToCell(p.x(), p.y(), col, row)) return;
  if (col < FixedCols() || row < FixedRows()) return;
  FocusCell(col, row, true);
}

void TEmiStringGrid::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void TEmiStringGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The first press of the pair selected the cell already; a double click that arrives
  // alone still acts on the cell under the mouse.
  int col = 0, row = 0;
  const QPoint p = e->position().toPoint();
  if (MouseToCell(p.x(), p.y(), col, row) && col >= FixedCols() && row >= FixedRows()) FocusCell(col, row, false);
  if (OnDblClick) OnDblClick(this);
}

void TEmiStringGrid::wheelEvent(QWheelEvent* e) {
  e->accept();
  // The wheel of an open cell editor is the editor's, as its keys are.
  if (ChildHasKeyboard()) return;
  const int steps = e->angleDelta().y() / 120;
  if (steps != 0) MoveCursor(Col(), Row() - steps);
}

void TEmiStringGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  SetGridFocused(true);
  if (OnEnter) OnEnter(this);
}

void TEmiStringGrid::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  SetGridFocused(false);
  if (OnExit) OnExit(this);
}
