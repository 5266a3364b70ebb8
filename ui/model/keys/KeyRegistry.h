#pragma once
// The registration functions of the handler files and the one table they fill.

#include "ui/model/keys/KeyBindings.h"

void RegisterChannelTraceKeys(TKeyBindings& bindings);
void RegisterFormatScaleKeys(TKeyBindings& bindings);
void RegisterPrintKeys(TKeyBindings& bindings);
void RegisterStimulusKeys(TKeyBindings& bindings);
void RegisterTriggerAverageKeys(TKeyBindings& bindings);
void RegisterMarkerKeys(TKeyBindings& bindings);
void RegisterDisplayKeys(TKeyBindings& bindings);
void RegisterCalibrationKeys(TKeyBindings& bindings);
void RegisterCalKitKeys(TKeyBindings& bindings);
void RegisterStateKeys(TKeyBindings& bindings);
void RegisterExportKeys(TKeyBindings& bindings);
void RegisterSetupKeys(TKeyBindings& bindings);
void RegisterAnalysisKeys(TKeyBindings& bindings);
void RegisterLimitKeys(TKeyBindings& bindings);
void RegisterFixtureKeys(TKeyBindings& bindings);
void RegisterPowerMixerCalKeys(TKeyBindings& bindings);
void RegisterServiceKeys(TKeyBindings& bindings);

// Every handler file's bindings in one table; throws std::logic_error when two files
// bind the same key.
TKeyBindings MakeKeyBindings();
