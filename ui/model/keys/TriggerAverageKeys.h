#pragma once
// The sweep state of the active channel or of all sixteen (hold, single, continuous), the
// restart, the software trigger and its source on "Trigger", and the IF bandwidth,
// averaging and smoothing of the active channel and trace on "Average".

#include "ui/model/keys/KeyBindings.h"

// "Hold", "Single" and "Continuous": the key's position is the trigger mode.
void btHoldClick(KeyContext& context, KeyId key);
void btHoldAllClick(KeyContext& context, KeyId key);
void btContinuousAllClick(KeyContext& context, KeyId key);
void btRestartClick(KeyContext& context, KeyId key);
void btTriggerManualClick(KeyContext& context, KeyId key);
// The four keys of "Trigger Source": the source by the key's position, then back to
// "Trigger".
void btInternalClick(KeyContext& context, KeyId key);

double btIFBWGetValue(KeyContext& context, KeyId key);
void btIFBWSetValue(KeyContext& context, KeyId key, double value);
void btIFBWIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btAverEnabledClick(KeyContext& context, KeyId key);
double btAverFactorGetValue(KeyContext& context, KeyId key);
void btAverFactorSetValue(KeyContext& context, KeyId key, double value);
void btAverFactorIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btSmoothingClick(KeyContext& context, KeyId key);
double btSmoApertureGetValue(KeyContext& context, KeyId key);
void btSmoApertureSetValue(KeyContext& context, KeyId key, double value);
void btSmoApertureIncrement(KeyContext& context, KeyId key, double& value, int rate);

struct TActiveObjects;
struct TKeyWriter;
// The trigger mode, the IF bandwidth, the averaging and the smoothing.
void RefreshTriggerAverageKeys(const TKeyWriter& w, const TActiveObjects& a);
