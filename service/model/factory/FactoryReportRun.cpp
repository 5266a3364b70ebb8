// The factory protocol's entry points: a new report for the connected instrument and an
// opened one.
#include <filesystem>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "platform/LocalClock.h"
#include "platform/OperatorNotifier.h"
#include "service/model/factory/FactoryReport.h"

namespace {

std::string FactoryTranslate(const std::string& english) { return Lang ? Lang->Translate(english) : english; }

void ShowFactoryError(const std::string& text) {
  ShowOperatorMessageBox(FactoryTranslate("Error"), text, TMessageIcon::Error);
}

std::string FactoryTwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string FactorySerialOf(const std::function<std::string()>& reader) {
  if (reader) return reader();
  return SerialNumberSource ? SerialNumberSource->GetSerialNumber() : std::string();
}

}  // namespace

void TFactoryReport::NewReport() {
  SerialNumber = FactorySerialOf(ReadSerialNumber);
  if (SerialNumber.empty()) {
    ShowFactoryError(FactoryTranslate("Serial Number not assigned"));
    return;
  }
  const std::string path = MakeFactoryReportPath(SerialNumber, false);
  std::error_code error;
  if (std::filesystem::exists(path, error) &&
      AskOperatorBox(FactoryTranslate("Warning"), FactoryTranslate("Report file already exists. Continue ?"),
                     TMessageIcon::Warning, TBoxButtons::OKCancel, BoxOK) != BoxOK) {
    return;
  }
  ReportPath = path;
  if (TodayText) {
    Date = TodayText();
  } else {
    const TLocalDateTime now = WallClock().Now();
    Date = FactoryTwoDigits(now.Day) + "." + FactoryTwoDigits(now.Month) + "." + std::to_string(now.Year);
  }
  if (HeaderChanged) HeaderChanged();
  ClearResults();
  if (ShowMainTab) ShowMainTab();
  RunAndSave();
}

void TFactoryReport::OpenReport(const std::string& fileName) {
  ReportPath = fileName;
  ClearResults();
  try {
    LoadReport();
  } catch (const EFileError& e) {
    // Shown and saved, an unreadable report would be replaced by an empty one.
    ShowFactoryError(e.what());
    return;
  }
  const std::string serial = FactorySerialOf(ReadSerialNumber);
  if (!serial.empty() && serial != SerialNumber &&
      AskOperatorBox(FactoryTranslate("Warning"),
                     FactoryTranslate("Serial Number not correspond to Report. Continue ?"), TMessageIcon::Warning,
                     TBoxButtons::OKCancel, BoxOK) != BoxOK) {
    return;
  }
  if (ShowMainTab) ShowMainTab();
  RunAndSave();
}

void TFactoryReport::RunAndSave() {
  if (RunModal) RunModal();
  try {
    SaveReport();
  } catch (const EFileError& e) {
    ShowFactoryError(e.what());
  }
}
