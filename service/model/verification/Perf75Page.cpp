#include "service/model/verification/Perf75Page.h"

#include <cmath>

#include "calibration/CalibrationRefusal.h"
#include "calibration/Calibrator.h"
#include "controls/model/TableGrid.h"
#include "core/Errors.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

double SourceTestFrequency(int row) { return row != 0 ? 3'200'000'000.0 : 300'000.0; }

double PerfRoundTo(double x, double inverseStep) { return std::floor(x * inverseStep + 0.5) / inverseStep; }

TPerfPageModel::TPerfPageModel(TPerfReport& report, IServiceHost* host, TPerfGrid grid)
    : Report(report), Host(host), GridId(grid) {
  TTableGridModel* g = Grid();
  g->OnColRowChanged = [this] {
    const TTableGridModel* cells = Grid();
    ColRowChanged(cells->Col(), cells->Row());
  };
  // A paste reports the text before it is written: the cell takes it first, so that the
  // evaluation sees it, and keeps what the evaluation left there.
  g->OnCellAssignment = [this](int col, int row, std::string& text) {
    TTableGridModel* cells = Grid();
    cells->SetCell(col, row, text);
    Evaluate();
    text = cells->GetCell(col, row);
  };
}

// The report (and the form's grids with it) may be gone before the page: nothing here
// touches them. The grids' handlers go with the grids.
TPerfPageModel::~TPerfPageModel() = default;

void TPerfPageModel::SelectCell(int col, int row) {
  TTableGridModel* g = Grid();
  if (g->Col() == col && g->Row() == row) {
    ColRowChanged(col, row);
    return;
  }
  // One move, as the operator's click makes it: the row quietly first, so that no cell on
  // the way (a 0 dBm cell of the old row) moves the source.
  if (g->Row() != row) {
    std::function<void()> handler = std::move(g->OnColRowChanged);
    g->OnColRowChanged = nullptr;
    g->SetRow(row);
    g->OnColRowChanged = std::move(handler);
  }
  if (g->Col() != col) {
    g->SetCol(col);
  } else {
    ColRowChanged(col, row);
  }
}

TChannel* TPerfPageModel::Channel() const { return Host ? Host->ActiveChannel() : nullptr; }

TScanRange* TPerfPageModel::Range() const {
  TChannel* channel = Channel();
  return channel ? channel->Range : nullptr;
}

TTrace* TPerfPageModel::Trace1() const {
  TChannel* channel = Channel();
  return channel && channel->Count() > 0 ? channel->Trace(0) : nullptr;
}

void TPerfPageModel::SetTrace1Parameter(int parameter) {
  if (TTrace* trace = Trace1()) trace->SetParameter(parameter);
}

void TPerfPageModel::Preset() {
  if (Host) Host->Preset();
}

void TPerfPageModel::RegisterCells(const std::string& name, TPerfCellArea kept, TPerfCellArea cleared) {
  TTableGridModel* g = Grid();
  const auto clear = [g, cleared] {
    ClearGridCells(g, cleared.FirstCol, cleared.FirstRow, cleared.LastCol, cleared.LastRow);
  };
  Report.RegisterSection(
      {name, {{g, kept.FirstCol, kept.FirstRow, kept.LastCol, kept.LastRow}}, clear, [this] { Evaluate(); }, {}});
}

void TPerfPageModel::PresetRange(const std::function<void(TScanRange&)>& setUp) {
  Preset();
  TScanRange* range = Range();
  if (!range) return;
  range->BeginUpdate();
  setUp(*range);
  range->EndUpdate();
}

void TPerfPageModel::TuneSource(double frequency) {
  TScanRange* range = Range();
  if (!range) return;
  range->BeginUpdate();
  range->SetFrequencySpan(0);
  range->SetFixedPower(0);
  range->SetCenterFrequency(frequency);
  range->EndUpdate();
}

bool TPerfPageModel::ResponseCalibration(int standard, int kind, int port) {
  TCalibrator* calibrator = Host ? Host->Calibrator() : nullptr;
  TChannel* channel = Channel();
  if (!calibrator || !channel) return false;
  // A refusal (a measurement the calibrator cannot start, standards missing) leaves the
  // channel as it was, as the keys leave it, and the operator hears why.
  return RunShowingRefusal([&] {
    calibrator->MeasureStandard(channel, static_cast<std::uint8_t>(standard), static_cast<std::uint8_t>(port), -1,
                                false, false);
    if (!Host->WaitForCalibration()) {
      // Standards half measured make no calibration.
      if (TCalibrator* now = Host->Calibrator(); now && now->State == 1) now->Cancel();
      return false;
    }
    TCalibrator* now = Host->Calibrator();
    TChannel* target = Channel();
    if (!now || !target) return false;
    now->ApplyCalibration(target, static_cast<TCalType>(kind), static_cast<std::uint8_t>(port));
    return true;
  });
}

void TPerfPageModel::JudgeHighest(int item, int code, double highest, double limit) {
  if (code >= ExtremumEmpty) {
    Report.SetTestData(item, PerfValueText(highest));
    Report.SetConclusion(item, highest <= limit);
  } else {
    Report.SetTestData(item, "");
    Report.ClearConclusion(item);
  }
}

void TPerfPageModel::JudgeWorst(int item, bool complete, const std::string& text, double worst, double limit) {
  if (complete) {
    Report.SetTestData(item, text);
    Report.SetConclusion(item, std::fabs(worst) <= limit);
  } else {
    Report.SetTestData(item, "");
    Report.ClearConclusion(item);
  }
}
