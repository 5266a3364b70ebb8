#pragma once
// The program's string grid: the cells, titles and drawing of TEmiGridModel on a scroll
// area whose fixed rows and columns stay put while the rest scrolls by whole cells, with
// the class library grid's cursor keys and single-subscriber events. Merged header cells
// are why this is not a QTableWidget.
//
// A click is the mouse's alone: the keys and the wheel move the cursor and report the move
// (OnMove), never a click, so that nothing a click starts (a cell's editor) follows a walk
// over the cells.

#include <QAbstractScrollArea>
#include <functional>

#include "controls/model/EmiGrid.h"

class TEmiStringGrid : public QAbstractScrollArea, public TEmiGridModel {
 public:
  explicit TEmiStringGrid(QWidget* parent = nullptr);

  std::function<void(QObject* Sender)> OnDblClick;
  // The cursor moved by a key (arrows, PageUp/PageDown, Home/End, Tab with goTabs) or a
  // wheel step.
  std::function<void(QObject* Sender)> OnMove;
  // Typed characters after the grid's own keys; the handler may change or clear the key.
  std::function<void(QObject* Sender, char& Key)> OnKeyPress;
  std::function<void(QObject* Sender)> OnEnter;
  std::function<void(QObject* Sender)> OnExit;

  // The cell's rectangle in the grid's own coordinates (the viewport's).
  QRect CellRectInWidget(int col, int row) const;

  void InvalidateCell(int col, int row) override;
  void InvalidateGrid() override;
  void ViewChanged() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  // With goTabs, Tab walks the cells: the keyboard leaves the grid by its owner's keys.
  bool focusNextPrevChild(bool next) override;

 private:
  void SyncScrollBars();
  // The cursor to the cell (clamped), reported when it moved.
  void MoveCursor(int col, int row);
  // A widget over the cells (a cell's editor) has the keyboard.
  bool ChildHasKeyboard() const;
  bool FSyncing = false;
};
