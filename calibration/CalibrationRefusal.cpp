/*
 * Maps each refusal reason to a sentence in the interface's language and shows it in a warning
 * box, where a refusal's own detail takes precedence over that sentence.
 */
#include "calibration/CalibrationRefusal.h"

#include "core/Lang.h"
#include "platform/OperatorNotifier.h"

std::string CalRefusalText(TCalRefusal reason) {
  switch (reason) {
    case TCalRefusal::CountMismatch:
      return LangText("The measured standards do not match the points of the sweep.",
                      "Измеренные меры не соответствуют точкам развёртки.");
    case TCalRefusal::BadPort:
      return LangText("The port must be 1 or 2.", "Порт должен быть 1 или 2.");
    case TCalRefusal::FrequencyOffset:
      return LangText("Not available in frequency offset mode.", "Недоступно в режиме смещения частоты.");
    case TCalRefusal::NonFinite:
      return LangText("The measured standards give undefined error terms: check the standards and the kit.",
                      "По измеренным мерам коэффициенты ошибок не определены: проверьте меры и набор.");
    case TCalRefusal::PowerRunActive:
      return LangText("A power meter measurement is in progress.", "Идёт измерение измерителем мощности.");
    case TCalRefusal::NoChannel:
      return LangText("There is no channel to calibrate.", "Нет канала для калибровки.");
    case TCalRefusal::NoNetwork:
      // The text promises an unchanged de-embedding, so this reason fits only a refusal raised
      // before the port's network is replaced.
      return LangText("The network file gives no fixture network: the de-embedding stays as it was.",
                      "Файл цепи не даёт цепи: исключение цепи осталось прежним.");
    // Leaves the switch for the general sentence below, which also catches a value outside the
    // enumeration, so the function returns a text for any input.
    case TCalRefusal::BadRequest:
      break;
  }
  return LangText("The request does not fit this calibration.", "Запрос не подходит для этой калибровки.");
}

void ShowCalibrationRefusal(const ECalibrationRefused& refusal) {
  // A refusal built from a reason alone has an empty Detail and gets the general sentence; one
  // built with a detail shows just that, without the "Execution error: " prefix its command error
  // carries.
  ShowOperatorMessageBox(LangText("Calibration Refused", "Калибровка отклонена"),
                         refusal.Detail.empty() ? CalRefusalText(refusal.Reason) : refusal.Detail,
                         TMessageIcon::Warning);
}
