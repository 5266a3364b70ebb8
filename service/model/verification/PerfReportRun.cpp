// The verification protocol's entry points: a new report, an opened one, and the return
// from a calibration on the main window.
#include <filesystem>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "platform/OperatorNotifier.h"
#include "service/model/verification/PerfReport.h"
#include "service/model/verification/ReportEntry.h"

namespace {

// The six characters of an eight-character serial without its first and sixth, which
// the adapters of the instrument's set carry; empty for any other serial.
std::string PerfAdapterNumberOf(const std::string& serial) {
  if (serial.size() != 8) return {};
  return serial.substr(1, 4) + serial.substr(6, 2);
}

}  // namespace

void TPerfReport::NewReport() {
  SerialNumber = ReportSerialOf(ReadSerialNumber);
  if (SerialNumber.empty()) {
    ShowReportError(Translated("Serial Number not assigned"));
    return;
  }
  std::string path;
  bool free = false;
  for (int n = 1; n <= 99 && !free; ++n) {
    path = MakePerfReportPath(SerialNumber + "-" + std::to_string(n), false);
    std::error_code error;
    free = !std::filesystem::exists(path, error);
  }
  if (!free && !ReportReplaceAccepted()) return;
  ReportPath = path;
  const std::string today = ReportToday(TodayText);
  const std::string adapter = PerfAdapterNumberOf(SerialNumber);
  for (TPerfMainPage& page : Pages) {
    page.Serial = SerialNumber;
    page.Date = today;
    page.Adapters.fill(adapter);
  }
  if (PagesChanged) PagesChanged();
  ClearResults();
  if (ShowMainTabs) ShowMainTabs();
  RunAndSave({});
}

// Kept apart from TFactoryReport::OpenReport: the reports share no base, only the steps in
// OpenedReportAccepted.
void TPerfReport::OpenReport(const std::string& fileName) {
  ReportPath = fileName;
  ClearResults();
  const auto load = [this] {
    LoadReport();
    return SerialNumber;
  };
  if (!OpenedReportAccepted(load, ReadSerialNumber)) return;
  if (ShowMainTabs) ShowMainTabs();
  RunAndSave({});
}

void TPerfReport::RunAndSave(const TPerfPageName& page) {
  if (RunModal) RunModal(page);
  try {
    SaveReport();
  } catch (const EFileError& e) {
    ShowFileError(e);
  }
}

void TPerfReport::ReturnFromCalibration(TCalibrationPage page, const TPerfPageName& returnPage,
                                        std::function<void()> beforeShow) {
  if (!Host) return;
  Host->ShowCalibrationPage();
  Away = true;
  AwayPage = page;
  Host->SetCalibrationReturn(page, [this, page, returnPage, beforeShow = std::move(beforeShow)] {
    Host->SetCalibrationReturn(page, {});
    Away = false;
    // The page hides inside the main window's own event: the form opens again from the
    // loop, never as a modal loop nested in that event.
    IEventLoop* loop = Loop ? Loop : EventLoop.get();
    if (!loop || loop->shuttingDown()) return;
    ReturnLoop = loop;
    ReturnTimer = loop->startTimer(0, false, [this, returnPage, beforeShow] {
      ReturnTimer = 0;
      if (ReturnLoop->shuttingDown()) return;
      if (beforeShow) beforeShow();
      RunAndSave(returnPage);
    });
  });
  if (CloseModal) CloseModal();
}
