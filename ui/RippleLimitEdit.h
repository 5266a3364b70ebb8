#pragma once
// The ripple limit editor of a trace: type, stimulus band and ripple limit of each band,
// and an empty last row that adds a band when it is edited (up to the table's maximum).

#include "ui/BottomPanelFrame.h"

class TRippleLimit;

class TRippleLimitEdit : public TBottomPanelFrame, public IRippleLimitEdit {
 public:
  explicit TRippleLimitEdit(QWidget* parent = nullptr);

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
  TRippleLimit* Table() const;
};
