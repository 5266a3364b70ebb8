// The factory protocol's entry points: a new report for the connected instrument and an
// opened one.
#include <filesystem>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "platform/OperatorNotifier.h"
#include "service/model/factory/FactoryReport.h"
#include "service/model/verification/ReportEntry.h"

void TFactoryReport::NewReport() {
  SerialNumber = ReportSerialOf(ReadSerialNumber);
  if (SerialNumber.empty()) {
    ShowReportError(Translated("Serial Number not assigned"));
    return;
  }
  const std::string path = MakeFactoryReportPath(SerialNumber, false);
  std::error_code error;
  if (std::filesystem::exists(path, error) && !ReportReplaceAccepted()) return;
  ReportPath = path;
  Date = ReportToday(TodayText);
  if (HeaderChanged) HeaderChanged();
  ClearResults();
  if (ShowMainTab) ShowMainTab();
  RunAndSave();
}

// Kept apart from TPerfReport::OpenReport: the reports share no base, only the steps in
// OpenedReportAccepted.
void TFactoryReport::OpenReport(const std::string& fileName) {
  ReportPath = fileName;
  ClearResults();
  const auto load = [this] {
    LoadReport();
    return SerialNumber;
  };
  if (!OpenedReportAccepted(load, ReadSerialNumber)) return;
  if (ShowMainTab) ShowMainTab();
  RunAndSave();
}

void TFactoryReport::RunAndSave() {
  if (RunModal) RunModal();
  try {
    SaveReport();
  } catch (const EFileError& e) {
    ShowFileError(e);
  }
}
