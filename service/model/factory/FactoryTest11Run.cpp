// Factory tests 11 to 15 on the instrument: the power run of a port with the external
// power meter and the levelling procedures, and the test receivers' compression.
#include <cmath>
#include <functional>
#include <string>

#include "engine/power/PowerMeter.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/Service.h"
#include "service/model/factory/FactoryTest11.h"
#include "service/model/factory/FactoryTest6Trace.h"

namespace {

// The position in this list is also the position of the frequency's column within each group of
// four in "gr13" and "gr14".
constexpr double PowerRunFrequencies[4] = {0.3e6, 1000e6, 2000e6, 3200e6};
constexpr int PowerRunSearchTries = 10;

double TraceMinimum(const TFactoryReport& report, int index) {
  TTrace* trace = FactoryActiveTrace(report, index);
  return trace ? trace->GetDataMin() : 0;
}

double TraceMaximum(const TFactoryReport& report, int index) {
  TTrace* trace = FactoryActiveTrace(report, index);
  return trace ? trace->GetDataMax() : 0;
}

// The first component of trace 1's displayed value at a point; false past its end.
bool TraceOnePoint(const TFactoryReport& report, int point, double& value) {
  TTrace* trace = FactoryActiveTrace(report, 0);
  if (!trace || point < 0 || point >= static_cast<int>(trace->DisplayData.size())) return false;
  value = trace->DisplayData[static_cast<std::size_t>(point)].Re;
  return true;
}

// Against memory, the data on the trace at the time of the call becomes the reference, so the
// level to compare with has to be measured before this call and the changed level after it.
void TraceOneMath(const TFactoryReport& report, bool againstMemory) {
  TTrace* trace = FactoryActiveTrace(report, 0);
  if (!trace) return;
  if (againstMemory) {
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
  } else {
    trace->SetDataMath(TDataMath::Norm);
  }
}

// The four single-point segments at the test frequencies.
void SetPowerRunSegments(TScanRange& range) {
  range.SetSweepType(TSweepType::Segment);
  for (int i = 0; i < 4; ++i) {
    range.SetSegmentStart(i, PowerRunFrequencies[i]);
    range.SetSegmentStop(i, PowerRunFrequencies[i]);
    if (i < 3) range.InsertSegment(i);
    range.SetSegmentPoints(i, 1);
  }
}

// The power run of one port. Each stage returns false as soon as a procedure or the meter fails,
// and Run then stops with the cells written so far kept. The stages depend on their order:
// SearchPlusTwo stores the +2 dB code in "gr13a", and AttenuatorRows and DacRamp read it back from
// there. The report and the services are held by reference and have to outlive the run.
class TPowerRun {
 public:
  TPowerRun(TFactoryReport& report, TService& tools, TServiceSettings& service, int port)
      : Report(report), Tools(tools), Service(service), Port(port) {}

  void Run() {
    if (!TestLevelAndCompression() || !AttenuatorSteps() || !DacRamp()) return;
    Service.SetPwrTunPort(Port);
    if (!Tools.MeasurePowerMinimum()) return;
    Report.Grid("gr15")->SetCell(1, Port, FactoryRoundedText(TraceMaximum(Report, 1), 0.01));
    EvaluateFactoryTests11to15(Report);
  }

 private:
  // Steps 1 to 3.
  bool TestLevelAndCompression() {
    Report.Host->Preset();
    Service.SetPwrTunPort(Port);
    if (!Tools.CalibrateTestLevel()) return false;
    TTableGridModel* gr11 = Report.Grid("gr11");
    // The results of the calibration are taken from the traces and have to be read before the next
    // procedure, whose own result is also read from trace index 0.
    gr11->SetCell(1, Port, FactoryRoundedText(TraceMinimum(Report, 0), 0.1));
    gr11->SetCell(2, Port, FactoryRoundedText(TraceMaximum(Report, 0), 0.1));
    gr11->SetCell(3, Port, FactoryRoundedText(TraceMaximum(Report, 1), 0.01));
    // Evaluated before the next procedure, so these results are already judged if that one ends
    // the run.
    EvaluateFactoryTests11to15(Report);
    if (!Tools.MeasureRCompression()) return false;
    Report.Grid("gr12")->SetCell(1, Port, FactoryRoundedText(TraceMaximum(Report, 0), 0.01));
    EvaluateFactoryTests11to15(Report);
    return true;
  }

  // Steps 4 to 9: the +2 dB code and the attenuator rows, with the meter connected.
  bool AttenuatorSteps() {
    Report.Host->Preset();
    Service.SetAttControl(true);
    if (TScanRange* range = FactoryActiveRange(Report)) SetPowerRunSegments(*range);
    Service.SetStepAtt(10);
    Service.SetDACCodeRel(0);
    Service.SetPwrTunPort(Port);
    if (!PowerMeter || !PowerMeter->Connect()) return false;
    // The result is kept rather than returned at once, so the meter is disconnected on success and
    // on failure alike.
    const bool done = SearchPlusTwo() && AttenuatorRows();
    PowerMeter->Disconnect();
    return done;
  }

  // Finds the relative DAC code that raises the port level by 2 dB. The level at code 0 becomes
  // the memory, so each later mean is the change in dB. The first pass at code 500 fixes the slope
  // and later passes reuse it: a rise of 4 dB gives 500 / 4 = 125 codes per dB and the next code
  // 500 + (2 - 4) * 125 = 250. The search ends within 0.05 dB of the target or after ten passes.
  bool SearchPlusTwo() {
    if (!Tools.MeasurePortPower()) return false;
    TraceOneMath(Report, true);
    int code = 500;
    Service.SetDACCodeRel(code);
    double codesPerDb = 0;
    for (int pass = 0; pass < PowerRunSearchTries; ++pass) {
      if (!Tools.MeasurePortPower()) return false;
      TFactoryStatistics stats;
      FactoryTraceStatistics(Report, 0, stats);
      const double m = stats.Mean;
      if (std::fabs(m - 2) < 0.05) break;
      // A DAC that moved nothing (or a level that is no number) gives no slope to follow:
      // the last code stays, as for a search that does not converge.
      if (!std::isfinite(m) || (pass == 0 && m == 0)) break;
      if (pass == 0) codesPerDb = code / m;
      code = SaturatingCast<int>(code + (2 - m) * codesPerDb);
      Service.SetDACCodeRel(code);
    }
    // Stores the code the service reports, not the local variable.
    Report.Grid("gr13a")->SetCell(Port, 0, std::to_string(Service.GetDACCodeRel()));
    return true;
  }

  // Measures each attenuator setting twice: at relative code 0 for the P columns and at the +2 dB
  // code for the S columns. The S value is the level change caused by the DAC step at that
  // setting. For port index 1 and the third frequency the columns are 8 + 1 + 2 = 11 and 8 + 5 + 2
  // = 15.
  bool AttenuatorRows() {
    TTableGridModel* gr13 = Report.Grid("gr13");
    double plusTwo = 0;
    FactoryCellNumber(Report.Grid("gr13a"), Port, 0, plusTwo);
    for (int row = 0; row < gr13->RowCount(); ++row) {
      double setting = 0;
      FactoryCellNumber(gr13, 0, row, setting);
      Service.SetStepAtt(SaturatingCast<int>(setting));
      Service.SetDACCodeRel(0);
      // Leaves the division of the previous row, so that P is not read relative to an old memory.
      TraceOneMath(Report, false);
      if (!Tools.MeasurePortPower()) return false;
      for (int i = 0; i < 4; ++i) {
        double value = 0;
        gr13->SetCell(8 * Port + 1 + i, row, TraceOnePoint(Report, i, value) ? FactoryRoundedText(value, 0.001) : "");
      }
      Service.SetDACCodeRel(SaturatingCast<int>(plusTwo));
      // Has to stand between the two measurements: the trace still holds the sweep at code 0,
      // which becomes the reference for the next one.
      TraceOneMath(Report, true);
      if (!Tools.MeasurePortPower()) return false;
      for (int i = 0; i < 4; ++i) {
        double value = 0;
        gr13->SetCell(8 * Port + 5 + i, row, TraceOnePoint(Report, i, value) ? FactoryRoundedText(value, 0.001) : "");
      }
    }
    return true;
  }

  // Steps 10 to 12: the nine-point ramp from code 0 to the +2 dB code at each frequency.
  bool DacRamp() {
    Report.Host->Preset();
    Service.SetAttControl(true);
    Service.SetStepAtt(0);
    Service.SetDACRamp(true);
    Service.SetDACCodeRel(0);
    double plusTwo = 0;
    FactoryCellNumber(Report.Grid("gr13a"), Port, 0, plusTwo);
    // The end of the ramp is set as an absolute code, so the code in force at relative 0 is added;
    // SetDACCodeRel(0) therefore has to come first. With DACCode at 1000 and a +2 dB code of 250
    // the ramp ends at 1250.
    Service.SetDACCode2(SaturatingCast<int>(plusTwo + Service.DACCode));
    TTableGridModel* gr14 = Report.Grid("gr14");
    const int points = gr14->RowCount();
    if (TScanRange* range = FactoryActiveRange(Report)) {
      // Zero span keeps every point on the centre frequency, so the points differ by their DAC
      // code only.
      range->SetFrequencySpan(0);
      range->SetPoints(points);
    }
    const int first = Service.DACCode;
    const int second = Service.DACCode2;
    // Multiplying before the integer division keeps both ends exact. From 1000 to 1250 over nine
    // points, row 1 gets 1000 + 250 / 8 = 1031 and row 8 gets 1250.
    for (int k = 0; k < points; ++k) gr14->SetCell(5 * Port, k, std::to_string(first + (second - first) * k / (points - 1)));
    if (!PowerMeter || !PowerMeter->Connect()) return false;
    for (int i = 0; i < 4; ++i) {
      if (TScanRange* range = FactoryActiveRange(Report)) range->SetCenterFrequency(PowerRunFrequencies[i]);
      if (!Tools.MeasurePortPower()) {
        PowerMeter->Disconnect();
        return false;
      }
      double base = 0;
      // Levels are entered relative to the first point, so row 0 reads 0 dB, as the parabola of
      // DacFitError through the origin expects.
      const bool hasBase = TraceOnePoint(Report, 0, base);
      for (int k = 0; k < points; ++k) {
        double value = 0;
        gr14->SetCell(5 * Port + 1 + i, k,
                      hasBase && TraceOnePoint(Report, k, value) ? FactoryRoundedText(value - base, 0.001) : "");
      }
    }
    PowerMeter->Disconnect();
    EvaluateFactoryTests11to15(Report);
    return true;
  }

  TFactoryReport& Report;
  TService& Tools;
  TServiceSettings& Service;
  const int Port;
};

}  // namespace

void FactoryTest11Show(TFactoryReport& report) {
  if (!report.Host) return;
  report.Host->Preset();
  TServiceSettings* service = Service.get();
  if (!service) return;
  // Read after the preset, so the limit is the stop frequency that the preset left on the range.
  if (TScanRange* range = FactoryActiveRange(report)) service->SetFreqLimit(range->GetStopFrequency());
  service->SetTestLevel(10);
}

void FactoryTest11ZeroSensor(TFactoryReport& report, const std::function<void(bool)>& setEnabled) {
  if (!report.Host) return;
  // An empty setEnabled is allowed; the sensor is then zeroed without touching the form.
  if (setEnabled) setEnabled(false);
  report.Host->ZeroPowerSensor();
  if (setEnabled) setEnabled(true);
}

void RunFactoryPowerTest(TFactoryReport& report, int port) {
  TService* tools = ServiceTools.get();
  TServiceSettings* service = Service.get();
  // The port is used directly as a grid row and in column offsets, so anything but 0 and 1 is
  // turned away before the instrument is touched.
  if (!report.Host || !tools || !service || (port != 0 && port != 1)) return;
  TPowerRun(report, *tools, *service, port).Run();
}

void RunFactoryTCompression(TFactoryReport& report) {
  TService* tools = ServiceTools.get();
  TServiceSettings* service = Service.get();
  if (!report.Host || !tools || !service) return;
  report.Host->Preset();
  for (int port = 0; port < 2; ++port) {
    service->SetPwrTunPort(port);
    if (!tools->MeasureTCompression()) return;
    // Fills the column of "gr12" that the power run leaves alone. Test 12 needs both columns, so
    // it gets a conclusion only after this procedure and the power runs.
    report.Grid("gr12")->SetCell(2, port, FactoryRoundedText(TraceMaximum(report, 0), 0.01));
    EvaluateFactoryTests11to15(report);
  }
}
