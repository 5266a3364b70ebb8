#pragma once
// The four bottom-panel table editors as the main window, the key synchroniser and the key
// handlers see them, without widgets: each records what it was asked and answers the
// selection the test sets.

#include <string>
#include <utility>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/ChangeStamp.h"
#include "engine/sweep/StimulusRange.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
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

// What a table editor's grid is made from: the table object and its change stamp.
using TFakeTableSource = std::pair<const void*, TChangeStamp>;

// An editor of one kind of table: the tables it was shown, in order. As the widgets, a
// shown editor needs a refill once the table it was last shown changed, a hidden one never.
template <class Editor, class Table>
class TFakeTableEditor : public TFakeBottomPanelEditor, public Editor {
 public:
  std::vector<Table*> Shows;
  void ShowTable(Table* table) override {
    Shows.push_back(table);
    Calls.push_back("table");
    Seen = SourceOf(table);
  }
  bool NeedsRefill() const override { return Shown && !Shows.empty() && SourceOf(Shows.back()) != Seen; }

 protected:
  virtual TFakeTableSource SourceOf(Table* table) const = 0;

 private:
  TFakeTableSource Seen;
};

class TFakeSegmEdit : public TFakeTableEditor<ISegmEdit, TStimulusRange> {
 public:
  int GetSelectedSegment() const override { return Row; }
  int GetSelectedColumn() const override { return Col; }

 protected:
  TFakeTableSource SourceOf(TStimulusRange* range) const override {
    return {range, range ? range->GetSegmentStamp() : TChangeStamp{}};
  }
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

class TFakeLimitEdit : public TFakeTraceTableEditor<ILimitEdit> {
 protected:
  TFakeTableSource SourceOf(TTrace* trace) const override {
    const TLimitLine* table = trace ? trace->LimitLine.get() : nullptr;
    return {table, table ? table->Stamp() : TChangeStamp{}};
  }
};

class TFakeRippleLimitEdit : public TFakeTraceTableEditor<IRippleLimitEdit> {
 protected:
  TFakeTableSource SourceOf(TTrace* trace) const override {
    const TRippleLimit* table = trace ? trace->RippleLimit.get() : nullptr;
    return {table, table ? table->Stamp() : TChangeStamp{}};
  }
};

class TFakeLossCompenEdit : public TFakeTableEditor<ILossCompenEdit, TCalData> {
 public:
  int GetSelectedRow() const override { return Row; }
  int GetSelectedCol() const override { return Col; }
  void Click(int row, int col) {
    Row = row;
    Col = col;
    if (OnCellSelect) OnCellSelect(this);
  }

 protected:
  TFakeTableSource SourceOf(TCalData* data) const override {
    const TLossCompen* table = data ? data->PowerCalLossTable() : nullptr;
    return {table, table ? table->Stamp() : TChangeStamp{}};
  }
};
