#pragma once
// The limit editors of a trace, one template over the table they edit: the limit line
// (type, stimulus and response of each segment) and the ripple limit (type, stimulus band
// and ripple limit of each band). Each shows an empty last row that adds a segment or band
// when it is edited (a full ripple table adds none).

#include "ui/BottomPanelFrame.h"

class TLimitLine;
class TRippleLimit;

template <class TTable, class TFace>
class TTraceLimitEdit : public TBottomPanelFrame, public TFace {
 public:
  explicit TTraceLimitEdit(QWidget* parent = nullptr);

  void ShowTable(TTrace* trace) override;
  int GetSelectedRow() const override { return SelectedGridRow(); }
  int GetSelectedColumn() const override { return SelectedGridCol(); }

  TEmiStringGrid* sgLimit() const { return Grid(); }
  // The trace last shown (not owned).
  TTrace* Trace = nullptr;

 protected:
  QWidget* OpenCellEditor() override;
  void AfterSelect() override;
  const void* TableObject() const override;
  TChangeStamp TableStamp() const override;
  std::string GridShape() const override;
  TEditMeaning CellMeaning() const override;
  int TableRows() const override;
  std::uint64_t HeadPrint() const override;
  std::uint64_t RowPrint(int row) const override;
  void FillGrid() override;

 private:
  TTable* Table() const;
};

using TLimitEdit = TTraceLimitEdit<TLimitLine, ILimitEdit>;
using TRippleLimitEdit = TTraceLimitEdit<TRippleLimit, IRippleLimitEdit>;
extern template class TTraceLimitEdit<TLimitLine, ILimitEdit>;
extern template class TTraceLimitEdit<TRippleLimit, IRippleLimitEdit>;
