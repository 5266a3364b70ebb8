#pragma once
// What the main window, the key synchroniser and the key handlers see of the four table
// editors of the bottom panel (segments, limit line, ripple limit, loss table), so they
// drive them without widgets. ShowTable binds an editor to its table and fills its grid,
// or, while the editor is hidden, leaves that to its showing. Selections are 0-based below
// the grid's fixed row and column; on the limit, ripple and loss grids the last row is the
// empty one that adds a row when edited, so the selected row may equal the table's count.

#include <functional>

class TStimulusRange;
class TTrace;
class TCalData;

class IBottomPanelEditor {
 public:
  virtual ~IBottomPanelEditor() = default;
  virtual bool IsShown() const = 0;
  // Shown, the grid shows its table as it is then.
  virtual void SetShown(bool shown) = 0;
  // Whether the grid must be filled again (its ShowTable called with the table it shows)
  // to show the table as it is now: it changed, or what the columns show of it did. A
  // hidden editor never must: it fills its grid when it is shown.
  virtual bool NeedsRefill() const = 0;
  // Above its siblings on the panel.
  virtual void BringToFront() = 0;
  // The one way the keyboard gets to the table.
  virtual void FocusGrid() = 0;
  virtual bool GridFocused() const = 0;
  // Pixel height of the editor's font.
  virtual int FontHeight() const = 0;
  virtual void SetFontHeight(int pixels) = 0;
  // The grid's current row and column minus the fixed ones.
  virtual int SelectedGridRow() const = 0;
  virtual int SelectedGridCol() const = 0;
};

class ISegmEdit : public virtual IBottomPanelEditor {
 public:
  // Binds the editor to the range and fills the grid; none shows the header only.
  virtual void ShowTable(TStimulusRange* range) = 0;
  virtual int GetSelectedSegment() const = 0;
  virtual int GetSelectedColumn() const = 0;
};

class ILimitEdit : public virtual IBottomPanelEditor {
 public:
  virtual void ShowTable(TTrace* trace) = 0;
  virtual int GetSelectedRow() const = 0;
  virtual int GetSelectedColumn() const = 0;
  // After every click on the grid and every move of its cursor by a key or the wheel.
  std::function<void(ILimitEdit* Sender)> OnSelect;
};

class IRippleLimitEdit : public virtual IBottomPanelEditor {
 public:
  virtual void ShowTable(TTrace* trace) = 0;
  virtual int GetSelectedRow() const = 0;
  virtual int GetSelectedColumn() const = 0;
  // After every click on the grid and every move of its cursor by a key or the wheel.
  std::function<void(IRippleLimitEdit* Sender)> OnSelect;
};

class ILossCompenEdit : public virtual IBottomPanelEditor {
 public:
  // The table of the data's PowerCalPort.
  virtual void ShowTable(TCalData* data) = 0;
  virtual int GetSelectedRow() const = 0;
  virtual int GetSelectedCol() const = 0;
  // After every click on the grid and every move of its cursor by a key or the wheel.
  std::function<void(ILossCompenEdit* Sender)> OnCellSelect;
};
