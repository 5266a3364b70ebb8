/*
 * Holds the steps shared by the report entry points: finding the serial number, dating a report
 * and asking the operator. A caller's own function, when set, takes precedence over the scanner or
 * the clock.
 */
#include "service/model/verification/ReportEntry.h"

#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "platform/LocalClock.h"
#include "platform/OperatorNotifier.h"

namespace {

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

void ShowReportError(const std::string& text) {
  ShowOperatorMessageBox(Translated("Error"), text, TMessageIcon::Error);
}

std::string ReportSerialOf(const std::function<std::string()>& reader) {
  if (reader) return reader();
  return SerialNumberSource ? SerialNumberSource->GetSerialNumber() : std::string();
}

bool ReportReplaceAccepted() {
  return AskOperatorBox(Translated("Warning"), Translated("Report file already exists. Continue ?"),
                        TMessageIcon::Warning, TBoxButtons::OKCancel, BoxOK) == BoxOK;
}

// Loading comes first, because the report's serial is known only afterwards. A refusal therefore
// does not undo what `load` put into the model. Exceptions other than EFileError pass through to
// the caller.
bool OpenedReportAccepted(const std::function<std::string()>& load, const std::function<std::string()>& reader) {
  std::string reportSerial;
  try {
    reportSerial = load();
  } catch (const EFileError& e) {
    // Shown and saved, an unreadable report would be replaced by an empty one.
    ShowFileError(e);
    return false;
  }
  const std::string serial = ReportSerialOf(reader);
  // The operator is asked only when the instrument's serial is known and differs from the
  // report's.
  return serial.empty() || serial == reportSerial ||
         AskOperatorBox(Translated("Warning"),
                        Translated("Serial Number not correspond to Report. Continue ?"), TMessageIcon::Warning,
                        TBoxButtons::OKCancel, BoxOK) == BoxOK;
}

std::string ReportToday(const std::function<std::string()>& todayText) {
  if (todayText) return todayText();
  const TLocalDateTime now = WallClock().Now();
  // Day and month are padded to two digits: 5 March 2024 gives "05.03.2024".
  return TwoDigits(now.Day) + "." + TwoDigits(now.Month) + "." + std::to_string(now.Year);
}
