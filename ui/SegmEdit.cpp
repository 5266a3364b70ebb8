/*
 * Shows the segments of a stimulus range in a grid and edits them cell by cell. A column is
 * described by a getter, a setter, a step function and flags. FillGrid decides which optional
 * columns appear and stores their descriptions in FOptional; ColumnEditor picks the description
 * for a grid column, and OpenCellEditor binds it to one range and segment. The stamp, shape and
 * print methods condense the range's state into small values that can be compared.
 */
#include "ui/SegmEdit.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

#include "controls/Inplaced.h"
#include "controls/model/Inplaced.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/sweep/StimulusRange.h"

namespace {

constexpr int OptionalWidth = 110;

// Only stepping is clamped here; the setters get their value as it is. The inner max keeps the
// upper bound from falling below the lower one, which std::clamp does not allow: limits 5 and 3
// become 5 and 5.
void FrequencyStep(const TStimulusRange& r, int seg, double& hz, int rate) {
  IncrementValue(hz, rate, static_cast<int>(r.SweepType), false);
  hz = std::clamp(hz, r.GetSegmentMinFrequency(seg), std::max(r.GetSegmentMinFrequency(seg), r.GetSegmentMaxFrequency(seg)));
}

void SpanStep(const TStimulusRange& r, int seg, double& hz, int rate) {
  IncrementValue(hz, rate, static_cast<int>(r.SweepType), true);
  // A span can be as wide as the segment's frequency limits are apart: limits of 1 and 9 MHz allow
  // 0 to 8 MHz.
  hz = std::clamp(hz, 0.0, std::max(r.GetSegmentMaxFrequency(seg) - r.GetSegmentMinFrequency(seg), 0.0));
}

// Value + rate, onto the grid of |rate|.
double WholeSteps(double value, double step) { return step * std::floor((value + step) / step + 0.5); }

void PointsStep(const TStimulusRange& r, int seg, double& points, int rate) {
  // 101 points with rate 10 make 111, which snaps to 110; with rate -10 they make 91, which snaps
  // to 90.
  points = WholeSteps(points, rate);
  if (points < r.GetMinSegmentPoints()) points = r.GetMinSegmentPoints();
  // Checked last, so the maximum wins if the two limits ever cross.
  if (points > r.GetMaxSegmentPoints(seg)) points = r.GetMaxSegmentPoints(seg);
}

// Steps by a factor and uses only the sign of the rate: 1000 goes up to 3500 or down to about 286.
TSegmEdit::TColumnEditor IFBWColumn() {
  return {[](const TStimulusRange& r, int s) { return r.GetSegmentIFBW(s); },
          [](TStimulusRange& r, int s, double v) { r.SetSegmentIFBW(s, v); },
          [](const TStimulusRange&, int, double& v, int rate) { v = rate > 0 ? v * 3.5 : v / 3.5; },
          true, false, true};
}

// The step is the rate itself: -7.3 with rate 1 goes to -6.
TSegmEdit::TColumnEditor PowerColumn() {
  return {[](const TStimulusRange& r, int s) { return r.GetSegmentPower(s); },
          [](TStimulusRange& r, int s, double v) { r.SetSegmentPower(s, v); },
          [](const TStimulusRange&, int, double& v, int rate) { v = WholeSteps(v, rate); },
          true, false, false};
}

// The rate counts steps of 0.0001 s, so rate 10 moves the delay by 0.001 s.
TSegmEdit::TColumnEditor DelayColumn() {
  return {[](const TStimulusRange& r, int s) { return r.GetSegmentDelay(s); },
          [](TStimulusRange& r, int s, double v) { r.SetSegmentDelay(s, v); },
          [](const TStimulusRange&, int, double& v, int rate) { v = WholeSteps(v, rate * 0.0001); },
          true, false, false};
}

}  // namespace

TSegmEdit::TSegmEdit(QWidget* parent) : TBottomPanelFrame(parent, 742, 154) {
  TEmiStringGrid* g = Grid();
  g->SetColCount(7);
  g->SetRowCount(2);
  // Columns 4 to 6 keep these widths only until FillGrid shows them, when they get OptionalWidth.
  const int widths[] = {30, 147, 150, 88, 92, 96, 95};
  for (int c = 0; c < 7; ++c) g->SetColWidths(c, widths[c]);
  auto* footer = new AlignLayout(Footer, 0);
  lbPointsTotal = new QLabel(Footer);
  lbPointsTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbPointsTotalName = new QLabel(QString::fromStdString(Tr("Total Points: ")), Footer);
  footer->AddWidget(lbPointsTotal, TAlign::alRight, true);
  footer->AddWidget(lbPointsTotalName, TAlign::alRight, true);
}

const TSegmEdit::TColumnEditor& TSegmEdit::OptionalColumn(int gridCol) const {
  // Returned by reference, so it has to outlive the call. Its empty Get tells OpenCellEditor that
  // the column has no editor, as does an unused slot of FOptional.
  static const TColumnEditor none;
  return gridCol >= 4 && gridCol <= 6 ? FOptional[static_cast<std::size_t>(gridCol - 4)] : none;
}

void TSegmEdit::ShowTable(TStimulusRange* range) {
  // Another channel's table, or segments a client or a file replaced: an edit open on
  // the old ones never reaches these, and goes.
  Range = range;
  // Range is set before this call because TableObject, TableStamp and FillGrid all read it.
  TableShown();
}

void TSegmEdit::FillGrid() {
  TStimulusRange* range = Range;
  TEmiStringGrid* g = Grid();
  const int n = range ? range->GetSegmentCount() : 0;
  // 1. Sizes; a grid without a range keeps one empty row under its header.
  g->SetRowCount(std::max(n + 1, 2));
  g->SetFixedRows(1);
  // Listed columns close up from column 4: with Power and Delay but no IFBW, Power is column 4 and
  // Delay column 5.
  std::vector<std::pair<std::string, TColumnEditor>> optional;
  if (range) {
    if (range->ListIFBW) optional.emplace_back("IFBW", IFBWColumn());
    if (range->ListPower) optional.emplace_back("Power", PowerColumn());
    if (range->ListDelay) optional.emplace_back("Delay", DelayColumn());
  }
  g->SetColCount(4 + static_cast<int>(optional.size()));
  // A range without segments writes no row below, so old text would stay in the empty one.
  for (int r = 0; r < g->RowCount(); ++r)
    for (int c = 0; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  // 2. and 3. Headers and the optional columns' editors.
  const bool centre = range && range->SegmCenterPriority;
  g->SetCells(1, 0, Tr(centre ? "Center" : "Start"));
  g->SetCells(2, 0, Tr(centre ? "Span" : "Stop"));
  g->SetCells(3, 0, Tr("Points"));
  // Emptied first, so that a column no longer listed does not keep its editor.
  FOptional = {};
  for (std::size_t k = 0; k < optional.size(); ++k) {
    const int col = 4 + static_cast<int>(k);
    g->SetCells(col, 0, Tr(optional[k].first));
    g->SetColWidths(col, OptionalWidth);
    FOptional[k] = optional[k].second;
  }
  // 4. Rows.
  const std::string hz = Tr("Hz");
  for (int i = 0; i < n; ++i) {
    // Row 0 is the header, so segment 0 stands in row 1 and is numbered 1.
    const int row = i + 1;
    g->SetCells(0, row, std::to_string(row));
    g->SetCells(1, row, Str_Mult(centre ? range->GetSegmentCenter(i) : range->GetSegmentStart(i)) + hz);
    g->SetCells(2, row, Str_Mult(centre ? range->GetSegmentSpan(i) : range->GetSegmentStop(i)) + hz);
    g->SetCells(3, row, std::to_string(range->GetSegmentPoints(i)));
    for (std::size_t k = 0; k < optional.size(); ++k) {
      const std::string& name = optional[k].first;
      // Compares the untranslated name, so the unit does not depend on the interface language.
      const std::string unit = Tr(name == "IFBW" ? "Hz" : name == "Power" ? "dBm" : "s");
      g->SetCells(4 + static_cast<int>(k), row, Str_Mult(FOptional[k].Get(*range, i)) + unit);
    }
  }
  // 5. The total.
  lbPointsTotal->setText(QString::fromStdString(std::to_string(range ? range->GetTotalSegmentPoints() : 0) + " "));
  // The footer makes room for the new width now, not at the next layout pass.
  Footer->layout()->invalidate();
  Footer->layout()->activate();
}

const void* TSegmEdit::TableObject() const { return Range; }

TChangeStamp TSegmEdit::TableStamp() const { return Range ? Range->GetSegmentStamp() : TChangeStamp{}; }

// Which columns there are and what the first two mean.
std::string TSegmEdit::GridShape() const {
  if (!Range) return {};
  // Start and Stop with IFBW and Power but no Delay give "0110". Without a range the text is
  // empty, which differs from every such shape.
  std::string shape;
  for (const bool flag : {Range->SegmCenterPriority, Range->ListIFBW, Range->ListPower, Range->ListDelay})
    shape += flag ? '1' : '0';
  return shape;
}

int TSegmEdit::TableRows() const { return Range ? Range->GetSegmentCount() : 0; }

std::uint64_t TSegmEdit::HeadPrint() const {
  // Segment rows start from 0, so -1 sets the head apart from them.
  TRowPrint print(-1);
  if (Range) {
    const TStimulusRange& r = *Range;
    for (const bool flag : {r.SegmCenterPriority, r.ListIFBW, r.ListPower, r.ListDelay}) print << (flag ? 1.0 : 0.0);
  }
  return (print << TableRows()).Value();
}

// Needs a range and a row below TableRows. IFBW, power and delay count even while their columns
// are hidden.
std::uint64_t TSegmEdit::RowPrint(int row) const {
  const TStimulusRange& r = *Range;
  return (TRowPrint(row) << r.GetSegmentStart(row) << r.GetSegmentStop(row) << r.GetSegmentPoints(row)
                         << r.GetSegmentIFBW(row) << r.GetSegmentPower(row) << r.GetSegmentDelay(row))
      .Value();
}

TSegmEdit::TColumnEditor TSegmEdit::ColumnEditor(int gridCol) const {
  // Read once, when the editor opens: the functions returned go on setting a centre or a start
  // even if the flag changes later.
  const bool centre = Range && Range->SegmCenterPriority;
  switch (gridCol) {
    case 1:
      if (centre)
        return {[](const TStimulusRange& r, int s) { return r.GetSegmentCenter(s); },
                [](TStimulusRange& r, int s, double v) { r.SetSegmentCenter(s, v); }, FrequencyStep, true, true, true};
      return {[](const TStimulusRange& r, int s) { return r.GetSegmentStart(s); },
              [](TStimulusRange& r, int s, double v) { r.SetSegmentStart(s, v); }, FrequencyStep, true, true, true};
    case 2:
      if (centre)
        return {[](const TStimulusRange& r, int s) { return r.GetSegmentSpan(s); },
                [](TStimulusRange& r, int s, double v) { r.SetSegmentSpan(s, v); }, SpanStep, true, true, true};
      return {[](const TStimulusRange& r, int s) { return r.GetSegmentStop(s); },
              [](TStimulusRange& r, int s, double v) { r.SetSegmentStop(s, v); }, FrequencyStep, true, true, true};
    case 3:
      return {[](const TStimulusRange& r, int s) { return static_cast<double>(r.GetSegmentPoints(s)); },
              [](TStimulusRange& r, int s, double v) { r.SetSegmentPoints(s, SaturatingCast<int>(v)); }, PointsStep,
              false, true, true};
    default:
      // Column 0 also ends here and gets the empty description.
      return OptionalColumn(gridCol);
  }
}

QWidget* TSegmEdit::OpenCellEditor() {
  TStimulusRange* range = Range;
  const int seg = GetSelectedSegment();
  if (!range || seg < 0 || seg >= range->GetSegmentCount()) return nullptr;
  // A copy, because FillGrid may rebuild FOptional while the editor is open; the functions below
  // take their own copies from it.
  const TColumnEditor column = ColumnEditor(Grid()->Col());
  if (!column.Get) return nullptr;
  // The editor keeps to the range and segment it opened on.
  const auto alive = [this, range, seg] { return Range == range && seg < range->GetSegmentCount(); };
  return OpenNumberEditor(
      seg, alive, [range, seg, get = column.Get] { return get(*range, seg); },
      [range, seg, set = column.Set](double v) { set(*range, seg, v); },
      [range, seg, step = column.Step](double& v, int rate) { step(*range, seg, v, rate); }, column.UseSufficses,
      column.DelayedIncrement, column.BigValue);
}
