#pragma once
// The four bottom-panel table editors as the main window, the key synchroniser and the key
// handlers see them, without widgets: each records what it was asked and answers the
// selection the test sets.

#include <string>
#include <vector>

#include "ui/model/BottomPanel.h"
#include "ui/model/BottomPanelEditors.h"

// `Cellar` and its splitter as one flag, and the marker table's visibility.
class TFakeCellar : public IBottomPanel {
 public:
  bool IsShown() const override { return Shown; }
  void SetShown(bool shown) override { Shown = shown; }
  bool MarkerTableShown() const override { return MarkerTable; }
  void SetMarkerTableShown(bool shown) override { MarkerTable = shown; }
  bool Shown = false;
  bool MarkerTable = false;
};

class TFakeBottomPanelEditor : public virtual IBottomPanelEditor {
 public:
  bool Shown = false;
  bool Focused = false;
  int Height = 11;
  int Row = 0;
  int Col = 0;
  // "show", "hide", "front", "focus", "font <n>", "table" in the order asked.
  std::vector<std::string> Calls;

  bool IsShown() const override { return Shown; }
  void SetShown(bool shown) override {
    Shown = shown;
    Calls.push_back(shown ? "show" : "hide");
  }
  void BringToFront() override { Calls.push_back("front"); }
  void FocusGrid() override {
    Focused = true;
    Calls.push_back("focus");
  }
  bool GridFocused() const override { return Focused; }
  int FontHeight() const override { return Height; }
  void SetFontHeight(int pixels) override {
    Height = pixels;
    Calls.push_back("font " + std::to_string(pixels));
  }
  int SelectedGridRow() const override { return Row; }
  int SelectedGridCol() const override { return Col; }
};

// An editor of one kind of table: the tables it was shown, in order.
template <class Editor, class Table>
class TFakeTableEditor : public TFakeBottomPanelEditor, public Editor {
 public:
  std::vector<Table*> Shows;
  void ShowTable(Table* table) override {
    Shows.push_back(table);
    Calls.push_back("table");
  }
};

class TFakeSegmEdit : public TFakeTableEditor<ISegmEdit, TStimulusRange> {
 public:
  int GetSelectedSegment() const override { return Row; }
  int GetSelectedColumn() const override { return Col; }
};

// The limit and ripple editors: a click on the grid as the widget reports it.
template <class Editor>
class TFakeTraceTableEditor : public TFakeTableEditor<Editor, TTrace> {
 public:
  int GetSelectedRow() const override { return this->Row; }
  int GetSelectedColumn() const override { return this->Col; }
  void Click(int row, int col) {
    this->Row = row;
    this->Col = col;
    if (this->OnSelect) this->OnSelect(this);
  }
};

class TFakeLimitEdit : public TFakeTraceTableEditor<ILimitEdit> {};

class TFakeRippleLimitEdit : public TFakeTraceTableEditor<IRippleLimitEdit> {};

class TFakeLossCompenEdit : public TFakeTableEditor<ILossCompenEdit, TCalData> {
 public:
  int GetSelectedRow() const override { return Row; }
  int GetSelectedCol() const override { return Col; }
  void Click(int row, int col) {
    Row = row;
    Col = col;
    if (OnCellSelect) OnCellSelect(this);
  }
};
