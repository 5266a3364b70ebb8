// The automatic readings of page 7.6.2: the 0 dBm row from the power sensor, the other
// levels from the instrument's reference receiver relative to a 0 dBm sweep.

#include <cmath>

#include "controls/model/TableGrid.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/Perf752.h"
#include "traces/Trace.h"
#include "traces/TraceTypes.h"

void TPerf752::MeterFill() {
  if (Host) Host->ZeroPowerSensor();
  TPowerMeter* meter = PowerMeter.get();
  // Without a meter the reading does nothing; the meter module tells why it did not open.
  if (!meter || !meter->Connect()) return;
  if (EnableScroll) EnableScroll(false);
  const int row = Grid()->Row() < 0 ? 0 : Grid()->Row() / 5 * 5;
  for (std::size_t i = 0; i < SourceTestFrequencies.size(); ++i) {
    const double frequency = SourceTestFrequencies[i];
    // The selection sets the source to the column's frequency at 0 dBm.
    SelectCell(static_cast<int>(i) + 2, row);
    if (IEventLoop* loop = EventLoop.get()) {
      if (loop->pumpUntil([] { return false; }, 0) == TPumpResult::ShuttingDown) break;
    }
    meter = PowerMeter.get();
    double dbm = 0;
    if (!meter || !meter->MeasureDBm(frequency, dbm) || !std::isfinite(dbm)) {
      ShowOperatorMessageBox("Error", "Power Meter Error", TMessageIcon::Error);
      break;
    }
    Grid()->SetActiveCell(PerfValueText(PerfRoundTo(dbm, 100)));
    Evaluate();
  }
  if (EnableScroll) EnableScroll(true);
  Focus();
  if (TPowerMeter* after = PowerMeter.get()) after->Disconnect();
}

void TPerf752::ReceiverFill() {
  TScanRange* range = Range();
  if (!range || !Host) return;
  range->BeginUpdate();
  range->SetStartFrequency(SourceTestFrequencies.front());
  range->SetStopFrequency(SourceTestFrequencies.back());
  range->SetFixedPower(PowerTestLevels[0]);
  range->SetIFBW(100);
  range->EndUpdate();
  // A cancelled sweep (or the program ending) ends the reading: an unfinished sweep's
  // levels are no levels. Rows read from complete sweeps stay.
  if (!Host->WaitForMeasurement()) {
    Focus();
    return;
  }
  if (TTrace* trace = Trace1()) {
    trace->StoreDataToMemory();
    trace->SetDataMath(TDataMath::Div);
  }
  for (std::size_t k = 1; k < PowerTestLevels.size(); ++k) {
    if (TScanRange* now = Range()) now->SetFixedPower(PowerTestLevels[k]);
    if (!Host->WaitForMeasurement()) break;
    const TTrace* trace = Trace1();
    if (!trace) break;
    const int row = 5 * trace->GetSourcePort() + static_cast<int>(k);
    for (std::size_t i = 0; i < SourceTestFrequencies.size(); ++i) {
      SelectCell(static_cast<int>(i) + 2, row);
      const TTrace* now = Trace1();
      if (!now) break;
      Grid()->SetActiveCell(PerfValueText(PerfRoundTo(now->GetDataAt(SourceTestFrequencies[i]).Re, 100)));
    }
    Evaluate();
  }
  Focus();
}
