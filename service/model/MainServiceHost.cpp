/*
 * Passes the service tools' requests on to the main window's model and holds one return handler
 * per calibration sub-page. A tool stores a handler with SetCalibrationReturn; when the page
 * hides, the PageId overload picks the slot and the other overload runs the handler.
 */
#include "service/model/MainServiceHost.h"

#include "calibration/Calibrator.h"
#include "display/model/View.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"
#include "ui/model/WaitingFor.h"
#include "ui/model/softkeys/SoftKeys.h"

void TMainServiceHost::Preset() { Main.Preset(); }

TView* TMainServiceHost::ActiveView() {
  const int index = Main.ActiveViewIndex;
  // An index outside the list gives null, on which the two view setters do nothing.
  if (index < 0 || index >= static_cast<int>(Main.Views.size())) return nullptr;
  return Main.Views[static_cast<std::size_t>(index)];
}

TChannel* TMainServiceHost::ActiveChannel() { return Main.ActiveChannel(); }

TTrace* TMainServiceHost::ActiveTrace() { return Main.ActiveTrace(); }

void TMainServiceHost::SetTraceLayout(int layout) {
  if (TView* view = ActiveView()) view->SetTraceLayout(layout);
}

void TMainServiceHost::SetShowSegmBaseOrder(bool on) {
  if (TView* view = ActiveView()) view->SetShowSegmBaseOrder(on);
}

// With no wait window the wait counts as failed, so the caller gets false at once.
bool TMainServiceHost::WaitForMeasurement() { return WaitingFor && WaitingFor->WaitForMeasurement(); }

bool TMainServiceHost::WaitForCalibration() { return WaitingFor && WaitingFor->WaitForCalibration(); }

TCalibrator* TMainServiceHost::Calibrator() { return Main.Calibrator.get(); }

void TMainServiceHost::ZeroPowerSensor() { Main.btPowerSensorZeroingClick(nullptr); }

void TMainServiceHost::BeforeFileDialog() { Main.BeforeFileDialog(); }

void TMainServiceHost::AfterFileDialog(PageId page) { Main.AfterFileDialog(page); }

void TMainServiceHost::ShowCalibrationPage() {
  if (ISoftKeys* keys = Frame ? Frame->Keys() : nullptr) keys->SetTopmost(PageId::bbCalibration, true);
}

void TMainServiceHost::SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) {
  const auto slot = static_cast<std::size_t>(page);
  // A new handler replaces a waiting one without running it, and an empty function removes it.
  if (slot < Returns.size()) Returns[slot] = std::move(onHide);
}

void TMainServiceHost::CalibrationPageHidden(TCalibrationPage page) {
  const auto slot = static_cast<std::size_t>(page);
  if (slot >= Returns.size() || !Returns[slot]) return;
  // Taken out of its slot before it runs, so a handler may register a new return for the same page
  // without having it wiped afterwards.
  const std::function<void()> handler = std::move(Returns[slot]);
  // A moved-from std::function is not guaranteed to be empty, so the slot is cleared explicitly.
  Returns[slot] = nullptr;
  handler();
}

void TMainServiceHost::CalibrationPageHidden(PageId page) {
  switch (page) {
    case PageId::bbF1:
      CalibrationPageHidden(TCalibrationPage::Full1Port);
      break;
    case PageId::bbF2:
      CalibrationPageHidden(TCalibrationPage::Full2Port);
      break;
    case PageId::bbER:
      CalibrationPageHidden(TCalibrationPage::OnePath2Port);
      break;
    default:
      break;
  }
}
