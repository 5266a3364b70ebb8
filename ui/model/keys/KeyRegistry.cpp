/*
 * Builds the key table by passing one empty table through the registration function of each
 * handler family and returning it filled; a new family's keys stay unbound until its function is
 * called here.
 */
#include "ui/model/keys/KeyRegistry.h"

TKeyBindings MakeKeyBindings() {
  TKeyBindings bindings;
  // One line per handler file.
  RegisterChannelTraceKeys(bindings);
  RegisterFormatScaleKeys(bindings);
  RegisterPrintKeys(bindings);
  RegisterStimulusKeys(bindings);
  RegisterTriggerAverageKeys(bindings);
  RegisterMarkerKeys(bindings);
  RegisterDisplayKeys(bindings);
  RegisterCalibrationKeys(bindings);
  RegisterCalKitKeys(bindings);
  RegisterStateKeys(bindings);
  RegisterExportKeys(bindings);
  RegisterSetupKeys(bindings);
  RegisterAnalysisKeys(bindings);
  RegisterLimitKeys(bindings);
  RegisterFixtureKeys(bindings);
  RegisterPowerMixerCalKeys(bindings);
  RegisterServiceKeys(bindings);
  return bindings;
}
