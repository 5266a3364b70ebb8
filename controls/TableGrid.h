#pragma once
// The table grid of the protocol forms: the model of controls/model/TableGrid.h in a
// scroll area, with Qt's keys, mouse, wheel, focus and clipboard forwarded to its handlers.

#include <QAbstractScrollArea>
#include <QCursor>

#include "controls/model/TableGrid.h"

class TTableGrid : public QAbstractScrollArea, public TTableGridModel {
 public:
  explicit TTableGrid(QWidget* parent = nullptr);

  // The five cursors of the grid, drawn at run time, under their resource names.
  static QCursor GridCursor(const char* name);

 protected:
  void InvalidateAll() override;
  void InvalidateRect(const TRect& r) override;
  void RedrawCell(int col, int row) override;
  void SetScrollBar(int bar, int max, int pos) override;
  void ShowHideScrollBar(bool horz, bool vert) override;
  int TextWidth(const TFont& font, const std::string& text) const override;
  int TextHeight(const TFont& font) const override;
  bool Focused() const override { return hasFocus(); }
  void ShowCaret(TPoint at) override;
  void HideCaret() override;
  void CursorChanged(TGridCursor c) override;
  void SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() const override;

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void BarAction(int bar, int action);
  bool FSyncing = false;
  bool FCaretShown = false;
  TPoint FCaret;
};
