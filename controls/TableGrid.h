#pragma once
// The table grid of the protocol forms: the model of controls/model/TableGrid.h in a
// scroll area, with Qt's keys, mouse, wheel, focus and clipboard forwarded to its handlers.

#include <QAbstractScrollArea>
#include <QCursor>
#include <functional>
#include <string>

#include "controls/model/TableGrid.h"
#include "platform/base/EventLoop.h"

class TTableGrid : public QAbstractScrollArea, public TTableGridModel {
 public:
  explicit TTableGrid(QWidget* parent = nullptr);
  ~TTableGrid() override;

  // The five cursors of the grid, drawn at run time, under their resource names.
  static QCursor GridCursor(const char* name);

  // The control's own events, fired around the grid's handling as the forms expect:
  // OnKeyDown after the grid acted on the key (a handler that zeroes Key keeps it from
  // going further), OnKeyPress before a character is typed (a handler may change it or
  // empty it to drop it), OnMouseDown after a press (alone on a disabled grid), OnMouseMove
  // last, OnClick before OnMouseUp, OnDblClick before the second press. None fires on a
  // grid without rows or columns for keys, nor on a disabled one.
  std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
  std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
  std::function<void(QObject* Sender, std::string& Key)> OnKeyPress;
  std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
      OnMouseDown;
  std::function<void(QObject* Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)>
      OnMouseMove;
  std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
      OnMouseUp;
  std::function<void(QObject* Sender)> OnClick;
  std::function<void(QObject* Sender)> OnDblClick;

  // Whether the caret is in the shown half of its blink (it blinks while a cell is edited).
  bool CaretVisible() const { return FCaretShown && FCaretOn; }
  TPoint CaretPos() const { return FCaret; }

  void Recalculate() override;
  // The pixel width of a text in the cells' font.
  int CellTextWidth(const std::string& text) const { return TextWidth(Font(), text); }
  // The pixel width of a text in the header's font.
  int HeaderTextWidth(const std::string& text) const { return TextWidth(HeaderFont(), text); }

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
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void BarAction(int bar, int action);
  void ApplyBarPolicy(int bar);
  void Type(std::string chr);
  void BlinkCaret();
  void StopBlink();
  void InvalidateCaret();
  bool FSyncing = false;
  // Bars to show, as ShowHideScrollBar and then each bar's range decide.
  bool FBarShown[2] = {false, false};
  // A bar shown or hidden resizes the viewport inside Recalculate; the pass is run again
  // for the new size instead of nesting.
  bool FInRecalculate = false;
  bool FRecalculateAgain = false;
  bool FCaretShown = false;
  bool FCaretOn = false;
  TTimerId FBlinkTimer = 0;
  TPoint FCaret;
  bool FClickPending = false;
};
