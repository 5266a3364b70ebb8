#pragma once
// The fixture simulator of the active channel (port impedance conversion, de-embedding
// and embedding with their network files, under "Analysis") and its port extensions
// with their loss model (under "Calibration").

#include <string>

#include "engine/ranges/FixtParam.h"
#include "ui/model/keys/KeyBindings.h"

// --- "Fixture Simulator" pages.
void btPortZConvOnClick(KeyContext& context, KeyId key);
double btPort1ConvZ0GetValue(KeyContext& context, KeyId key);
void btPort1ConvZ0SetValue(KeyContext& context, KeyId key, double value);
double btPort2ConvZ0GetValue(KeyContext& context, KeyId key);
void btPort2ConvZ0SetValue(KeyContext& context, KeyId key, double value);
void btPort1ConvZ0Increment(KeyContext& context, KeyId key, double& value, int rate);
void btDeembPort1OnClick(KeyContext& context, KeyId key);
void btDeembPort2OnClick(KeyContext& context, KeyId key);
// Both "S-parmeters File" keys; the port is the key's tag.
void btDeembPort1FileClick(KeyContext& context, KeyId key);
void btEmbPort1OnClick(KeyContext& context, KeyId key);
void btEmbPort2OnClick(KeyContext& context, KeyId key);
// Both "User File" keys; the port is the key's tag.
void btEmbPort1FileClick(KeyContext& context, KeyId key);

// --- "Port Extensions" and "Loss"; the loss keys act on the port "Select Port" chose.
void btExtensionsEnableClick(KeyContext& context, KeyId key);
double btExtensionPort1GetValue(KeyContext& context, KeyId key);
void btExtensionPort1SetValue(KeyContext& context, KeyId key, double value);
double btExtensionPort2GetValue(KeyContext& context, KeyId key);
void btExtensionPort2SetValue(KeyContext& context, KeyId key, double value);
void btExtensionPort1Increment(KeyContext& context, KeyId key, double& value, int rate);
void btExtLossPortClick(KeyContext& context, KeyId key);
void btExtLoss1EnableClick(KeyContext& context, KeyId key);
void btExtLoss2EnableClick(KeyContext& context, KeyId key);
double btExtLoss1GetValue(KeyContext& context, KeyId key);
void btExtLoss1SetValue(KeyContext& context, KeyId key, double value);
double btExtLoss2GetValue(KeyContext& context, KeyId key);
void btExtLoss2SetValue(KeyContext& context, KeyId key, double value);
double btLossAtDCGetValue(KeyContext& context, KeyId key);
void btLossAtDCSetValue(KeyContext& context, KeyId key, double value);
// Loss1, Loss2 and "Loss at DC".
void btExtLoss1Increment(KeyContext& context, KeyId key, double& value, int rate);
double btExtFreq1GetValue(KeyContext& context, KeyId key);
void btExtFreq1SetValue(KeyContext& context, KeyId key, double value);
double btExtFreq2GetValue(KeyContext& context, KeyId key);
void btExtFreq2SetValue(KeyContext& context, KeyId key, double value);
// Freq1 and Freq2: within the instrument's frequencies.
void btExtFreq1Increment(KeyContext& context, KeyId key, double& value, int rate);

struct TActiveObjects;
struct TKeyWriter;
// The fixture simulator's impedance conversion and networks, and the port extensions.
void RefreshFixtureKeys(const TKeyWriter& w, const TActiveObjects& a);
