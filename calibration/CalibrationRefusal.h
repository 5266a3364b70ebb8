#pragma once
// Why the calibrator refused. The refusal stays command error 200 "Execution error" for
// remote clients; the operator's keys and the service forms tell its reason in a message
// box, since a calibration that silently stays off reads as one that was applied.

#include <cstdint>
#include <string>

#include "core/Errors.h"

enum class TCalRefusal : std::uint8_t {
  CountMismatch,    // a standard not measured, or measured on another sweep
  BadPort,          // a port other than 1 and 2
  FrequencyOffset,  // the channel is in frequency-offset mode
  NonFinite,        // the standards give no defined error terms
  PowerRunActive,   // a power-meter run is waiting for its meter
  NoChannel,        // no channel or scan range to calibrate
  BadRequest,       // a standard, mixer setting or frequency the calibration does not have
  NoNetwork,        // the network file written gives no fixture network to take
};

class ECalibrationRefused : public ECommandError {
 public:
  explicit ECalibrationRefused(TCalRefusal reason) : ECommandError(200, "Execution error"), Reason(reason) {}
  // With the particular reason, which the operator is told instead of the general one.
  ECalibrationRefused(TCalRefusal reason, const std::string& detail)
      : ECommandError(200, "Execution error: " + detail), Reason(reason), Detail(detail) {}
  TCalRefusal Reason;
  std::string Detail;
};

// The reason in the interface's language.
std::string CalRefusalText(TCalRefusal reason);
// The message box a key or a service form shows for a refusal.
void ShowCalibrationRefusal(const ECalibrationRefused& refusal);

// Runs an operator's calibration step and gives its result. A refusal is shown and gives
// false, as does any other command error: the step's channel stays as it was.
template <class Step>
bool RunShowingRefusal(Step&& step) {
  try {
    return step();
  } catch (const ECalibrationRefused& refusal) {
    ShowCalibrationRefusal(refusal);
    return false;
  } catch (const ECommandError&) {
    return false;
  }
}
