#pragma once
// The frame the four table editors of the bottom panel share: a raised outer border with a
// footer strip and a sunken inner border around the grid, the focus colours, and the ways
// into a cell's editor (double click, Enter, a typed digit, sign or decimal mark, a click
// on the current cell) and the way out of the grid (Escape). A walk over the cells by the
// keys or the wheel opens nothing.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls/Border.h"
#include "controls/EmiStringGrid.h"
#include "controls/model/EditMeaning.h"
#include "core/ChangeStamp.h"
#include "ui/model/BottomPanelEditors.h"

class QLabel;

// A row's print: its index and its values as stored (a value that is not a number equals
// itself), mixed so that rows differing in any value, or standing at another index, give
// other prints but for a chance of one in 2^64.
class TRowPrint {
 public:
  explicit TRowPrint(int row);
  TRowPrint& operator<<(double value);
  std::uint64_t Value() const { return Hash; }

 private:
  std::uint64_t Hash;
};

class TBottomPanelFrame : public QWidget, public virtual IBottomPanelEditor {
 public:
  static constexpr TColor FrameColor = 7896962;
  static constexpr TColor FocusedFrameColor = 13161688;
  static constexpr int DefaultFontHeight = 11;
  ~TBottomPanelFrame() override;

  TBorder* OutterBorder = nullptr;
  QWidget* Footer = nullptr;
  TBorder* InnerBorder = nullptr;

  bool IsShown() const override { return !isHidden(); }
  void SetShown(bool shown) override { setVisible(shown); }
  // Shown, the grid is filled first when its table changed while it was hidden.
  void setVisible(bool visible) override;
  bool NeedsRefill() const override;
  void BringToFront() override { raise(); }
  void FocusGrid() override;
  bool GridFocused() const override;
  int FontHeight() const override { return FFontHeight; }
  void SetFontHeight(int pixels) override;
  int SelectedGridRow() const override { return Grid()->Row() - Grid()->FixedRows(); }
  int SelectedGridCol() const override { return Grid()->Col() - Grid()->FixedCols(); }

  TColor Color() const { return FColor; }
  TEmiStringGrid* Grid() const { return FGrid; }
  // The cell editor open now, if any.
  QWidget* OpenEditor() const { return FEditor; }
  // The cell the previous click or move left the cursor on, below the fixed row and column:
  // a click there opens its editor.
  std::pair<int, int> LastClick() const { return {FLastClickRow, FLastClickCol}; }
  // Escape on the grid while no cell editor is open: the keyboard leaves the table (the
  // window gives it to the soft keys).
  std::function<void()> OnLeaveGrid;

 protected:
  TBottomPanelFrame(QWidget* parent, int width, int height);
  // On screen with its parent: as setVisible.
  void showEvent(QShowEvent* e) override;

  // Opens the editor of the current cell; null when none opens there.
  virtual QWidget* OpenCellEditor() = 0;
  // After every click and every move of the cursor by a key or the wheel, once the cell is
  // remembered.
  virtual void AfterSelect() {}
  // The current cell's rectangle, where its editor opens, in the grid's viewport.
  TRect CurrentCellRect() const;
  // A numeric editor over the current cell of table row `row` with its whole text
  // selected; the grid's viewport is its parent. While `alive` says no (the row it was
  // opened on is gone, or the editor shows another table) it commits and steps nothing and
  // shows the last value it read; values that are not finite are never committed.
  QWidget* OpenNumberEditor(int row, std::function<bool()> alive, std::function<double()> get,
                            std::function<void(double)> set, std::function<void(double&, int)> step,
                            bool useSufficses, bool delayedIncrement, bool bigValue);
  // The choice list over the current cell of table row `row`, black on the cell colour.
  QWidget* OpenChoiceList(int row, const std::vector<std::string>& items, int current,
                          std::function<void(int)> choose);

  // The table the frame shows now (the object the last ShowTable bound it to; null for
  // none) and its change stamp.
  virtual const void* TableObject() const = 0;
  virtual TChangeStamp TableStamp() const = 0;
  // What else the grid's text is made of (the units of the columns, which columns there
  // are): a change of it fills the grid again.
  virtual std::string GridShape() const { return {}; }
  // What a number typed into a cell means besides its table's rows: the grid's shape and
  // the active channel's set-up; a trace's table adds the trace's format and domain. A
  // change of it ends the open cell edit, cancelled.
  virtual TEditMeaning CellMeaning() const;
  // The table's rows as a cell editor is bound to them: its row count and whatever decides
  // what the columns mean (HeadPrint), and each row's values (RowPrint), without a copy.
  virtual int TableRows() const = 0;
  virtual std::uint64_t HeadPrint() const = 0;
  virtual std::uint64_t RowPrint(int row) const = 0;
  // Writes the table into the grid.
  virtual void FillGrid() = 0;
  // For ShowTable, once the frame is bound to the table it shows: a cell edit open on
  // another table, or on rows that anything but the editor itself changed since (a
  // client's rows, a loaded file, the port's other table), goes, cancelled, never applied;
  // then the grid is filled, or, while the frame is hidden, when it is shown.
  void TableShown();
  void SetColor(TColor color);
  // A header or unit text in the interface's language.
  static std::string Tr(const std::string& english);

 private:
  void GridClick();
  void GridMove();
  void RememberCell();
  void GridKeyPress(char& key);
  void Track(QWidget* editor);

  // What the grid was filled from.
  struct TFilled {
    const void* Table = nullptr;
    TChangeStamp Stamp;
    std::string Shape;
    friend bool operator==(const TFilled&, const TFilled&) = default;
  };
  TFilled Source() const { return {TableObject(), TableStamp(), GridShape()}; }
  void Fill();
  void FillWhenStale();
  // What an open cell editor is bound to: its table, the stamp it last saw, the print of
  // the rows then (the head's and every row's, summed) and what the cells meant.
  struct TBinding {
    const void* Table = nullptr;
    TChangeStamp Stamp;
    std::uint64_t Print = 0;
    TEditMeaning Meaning;
  };
  // The rows' print, computed only when the stamp moved since the last: a table of 100,000
  // rows costs a walk over them, which opening a cell editor must not pay.
  std::uint64_t TablePrint();
  struct TPrinted {
    const void* Table = nullptr;
    TChangeStamp Stamp;
    std::uint64_t Print = 0;
  };
  std::optional<TPrinted> FPrinted;
  void Bind();
  // Whether the rows are still those the open cell editor opened on or last wrote, and
  // the cells still mean what they meant: the stamp, or when it moved (a write that may
  // have put the same values back) the print.
  bool StillBound();
  // The open editor's own write to `row`, which changes that row alone: the binding follows
  // it, and what the write notifies meanwhile is no change under the editor.
  void WriteRow(int row, const std::function<void()>& write);

  TEmiStringGrid* FGrid = nullptr;
  TColor FColor = FrameColor;
  std::optional<TFilled> FFilled;
  TBinding FBound;
  // The operator's write through the open editor is under way: what it notifies is its own.
  bool FWriting = false;
  int FFontHeight = DefaultFontHeight;
  int FLastClickRow = 0;
  int FLastClickCol = 0;
  QPointer<QWidget> FEditor;
};
