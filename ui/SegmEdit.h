#pragma once
// The segment table editor: one row per segment of a range with its frequencies, points
// and the optional IF bandwidth, power and delay columns the range lists.

#include <array>
#include <functional>

#include "ui/BottomPanelFrame.h"

class TSegmEdit : public TBottomPanelFrame, public ISegmEdit {
 public:
  explicit TSegmEdit(QWidget* parent = nullptr);

  void ShowTable(TStimulusRange* range) override;
  int GetSelectedSegment() const override { return SelectedGridRow(); }
  int GetSelectedColumn() const override { return SelectedGridCol(); }

  TEmiStringGrid* sgSegm() const { return Grid(); }
  QLabel* lbPointsTotal = nullptr;
  QLabel* lbPointsTotalName = nullptr;
  // The range last shown (not owned).
  TStimulusRange* Range = nullptr;

  // What a column's editor reads, writes and steps, for a segment of a range.
  struct TColumnEditor {
    std::function<double(const TStimulusRange&, int)> Get;
    std::function<void(TStimulusRange&, int, double)> Set;
    std::function<void(const TStimulusRange&, int, double&, int)> Step;
    bool UseSufficses = true;
    bool DelayedIncrement = false;
    bool BigValue = false;
  };
  // The optional columns' editors by grid column (4, 5, 6), as ShowTable placed them.
  const TColumnEditor& OptionalColumn(int gridCol) const;

 protected:
  QWidget* OpenCellEditor() override;
  const void* TableObject() const override;
  TChangeStamp TableStamp() const override;
  std::string GridShape() const override;
  int TableRows() const override;
  std::uint64_t HeadPrint() const override;
  std::uint64_t RowPrint(int row) const override;
  void FillGrid() override;

 private:
  TColumnEditor ColumnEditor(int gridCol) const;
  std::array<TColumnEditor, 3> FOptional;
};
