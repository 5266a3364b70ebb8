#pragma once
// The frame the four table editors of the bottom panel share: a raised outer border with a
// footer strip and a sunken inner border around the grid, the focus colours, and the ways
// into a cell's editor (double click, Enter, a typed digit, sign or decimal mark, a click
// on the current cell) and the way out of the grid (Escape). A walk over the cells by the
// keys or the wheel opens nothing.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/Border.h"
#include "controls/EmiStringGrid.h"
#include "ui/model/BottomPanelEditors.h"

class QLabel;

class TBottomPanelFrame : public QWidget, public virtual IBottomPanelEditor {
 public:
  static constexpr TColor FrameColor = 7896962;
  static constexpr TColor FocusedFrameColor = 13161688;
  static constexpr int DefaultFontHeight = 11;
  ~TBottomPanelFrame() override;

  // What a cell editor is bound to: the table the frame shows and every value in it,
  // with whatever decides what its columns mean.
  struct TTableState {
    const void* Table = nullptr;
    std::vector<double> Values;
  };

  TBorder* OutterBorder = nullptr;
  QWidget* Footer = nullptr;
  TBorder* InnerBorder = nullptr;

  bool IsShown() const override { return !isHidden(); }
  void SetShown(bool shown) override { setVisible(shown); }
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

  // Opens the editor of the current cell; null when none opens there.
  virtual QWidget* OpenCellEditor() = 0;
  // After every click and every move of the cursor by a key or the wheel, once the cell is
  // remembered.
  virtual void AfterSelect() {}
  // The current cell's rectangle, where its editor opens, in the grid's viewport.
  TRect CurrentCellRect() const;
  // A numeric editor over the current cell with its whole text selected; the grid's
  // viewport is its parent. While `alive` says no (the row it was opened on is gone, or
  // the editor shows another table) it commits and steps nothing and shows the last value
  // it read; values that are not finite are never committed.
  QWidget* OpenNumberEditor(std::function<bool()> alive, std::function<double()> get, std::function<void(double)> set,
                            std::function<void(double&, int)> step, bool useSufficses, bool delayedIncrement,
                            bool bigValue);
  // The choice list over the current cell, black on the cell colour.
  QWidget* OpenChoiceList(const std::vector<std::string>& items, int current, std::function<void(int)> choose);

  // The table the frame shows now (its object, the last ShowTable bound).
  virtual TTableState TableState() const = 0;
  // For ShowTable, once the frame is bound to the table it shows: a cell edit open on
  // another table, or on rows that anything but the editor itself changed since (a
  // client's rows, a loaded file, the port's other table), goes, cancelled, never applied.
  void DropCellEditOfChangedTable();
  void SetColor(TColor color);
  // A header or unit text in the interface's language.
  static std::string Tr(const std::string& english);

 private:
  void GridClick();
  void GridMove();
  void RememberCell();
  void GridKeyPress(char& key);
  void Track(QWidget* editor);

  // Whether the open cell editor's table is still as the editor opened it or last wrote
  // it; false while none is open.
  bool StillBound() const;
  void Bind();

  TEmiStringGrid* FGrid = nullptr;
  TColor FColor = FrameColor;
  TTableState FBound;
  int FFontHeight = DefaultFontHeight;
  int FLastClickRow = 0;
  int FLastClickCol = 0;
  QPointer<QWidget> FEditor;
};
