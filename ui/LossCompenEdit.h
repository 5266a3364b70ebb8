#pragma once
// The loss table editor: the points of the loss-compensation table of the calibration
// data's selected port, with an empty last row that adds a point when it is edited.

#include "ui/BottomPanelFrame.h"

class TLossCompen;

class TLossCompenEdit : public TBottomPanelFrame, public ILossCompenEdit {
 public:
  explicit TLossCompenEdit(QWidget* parent = nullptr);

  void ShowTable(TCalData* data) override;
  void SetFontHeight(int pixels) override;
  int GetSelectedRow() const override { return SelectedGridRow(); }
  int GetSelectedCol() const override { return SelectedGridCol(); }

  TEmiStringGrid* sgLoss() const { return Grid(); }
  // The data last shown (not owned).
  TCalData* CalData = nullptr;
  int ClickRow() const { return LastClick().first; }
  int ClickCol() const { return LastClick().second; }

 protected:
  QWidget* OpenCellEditor() override;
  void AfterSelect() override;
  const void* TableObject() const override;
  TChangeStamp TableStamp() const override;
  int TableRows() const override;
  std::uint64_t HeadPrint() const override;
  std::uint64_t RowPrint(int row) const override;
  void FillGrid() override;

 private:
  // The table shown now; none without data.
  TLossCompen* Table() const;
  // The row numbers' column as wide as its widest number needs at the grid's font.
  void FitNumberColumn();
};
