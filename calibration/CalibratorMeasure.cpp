#include "calibration/Calibrator.h"

#include <stdexcept>

#include "calibration/CalData.h"
#include "calibration/CalibratorHost.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "engine/ScanRange.h"
#include "engine/Scanner.h"
#include "traces/Channel.h"

namespace {
constexpr const char* SnapshotSection = "CalChan";
constexpr int SnapshotSaveType = 3;
}  // namespace

TCalibrator::TCalibrator() = default;

TCalibrator::~TCalibrator() = default;

TScanner& ScannerOf(const TChannel& channel) {
  auto* scanner = channel.Range ? dynamic_cast<TScanner*>(channel.Range->Owner) : nullptr;
  if (!scanner) throw std::logic_error("the channel's range is not measured by a scanner");
  return *scanner;
}

void TCalibrator::EndMeasurement() {
  TChannel* channel = Channel;
  if (channel) {
    TScanner& scanner = ScannerOf(*channel);
    scanner.OnRangeDone = nullptr;
    scanner.OnCycleStart = nullptr;
    TCalData& data = CalDataOf(*channel->CalData);
    data.Locked = true;
    if (Snapshot) {
      std::unique_ptr<TFastIni> snapshot = std::move(Snapshot);
      channel->LoadFromIni(snapshot.get(), SnapshotSection, SnapshotSaveType);
    }
    data.Locked = false;
  }
  Snapshot.reset();
  State = 0;
  if (CalibratorHost) CalibratorHost->ShowCalProgress(false);
  Channel = nullptr;
}

void TCalibrator::Cancel() {
  if (State == 1) EndMeasurement();
}

void TCalibrator::EndRunningMeasurement() {
  if (PowerRunActive) throw ECommandError(200, "Execution error");
  if (State == 1) EndMeasurement();
}
