#pragma once
// The limit line editor of a trace: type, stimulus and response of each segment, and an
// empty last row that adds a segment when it is edited.

#include "ui/BottomPanelFrame.h"

class TLimitLine;

class TLimitEdit : public TBottomPanelFrame, public ILimitEdit {
 public:
  explicit TLimitEdit(QWidget* parent = nullptr);

  void ShowTable(TTrace* trace) override;
  int GetSelectedRow() const override { return SelectedGridRow(); }
  int GetSelectedColumn() const override { return SelectedGridCol(); }

  TEmiStringGrid* sgLimit() const { return Grid(); }
  // The trace last shown (not owned).
  TTrace* Trace = nullptr;

 protected:
  QWidget* OpenCellEditor() override;
  void AfterClick() override;

 private:
  TLimitLine* Table() const;
};
