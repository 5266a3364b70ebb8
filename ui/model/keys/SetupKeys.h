#pragma once
// The keys that set up the instrument and its surroundings: "Return To Local", GPIB and
// VXI-11 remote control, the external power meter and its sensor information, the
// reference oscillator, the RF output, the factory correction, the beeper, the about box,
// and the frequency-offset keys of the active channel's range.

#include "ui/model/keys/KeyBindings.h"

void btRemoteState1Click(KeyContext& context, KeyId key);

void btGPIBEnabledClick(KeyContext& context, KeyId key);
double btGPIBAddressGetValue(KeyContext& context, KeyId key);
void btGPIBAddressSetValue(KeyContext& context, KeyId key, double value);
void btGPIBAddressIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btVXI11EnabledClick(KeyContext& context, KeyId key);

// Both meter-type keys: the key's place on its page is the type.
void btSensorNRVZ51Click(KeyContext& context, KeyId key);
double btPowerMeterGpibBoardGetValue(KeyContext& context, KeyId key);
void btPowerMeterGpibBoardSetValue(KeyContext& context, KeyId key, double value);
// Also the step of the meter's GPIB address.
void btPowerMeterGpibBoardIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btPowerMeterGpibAddressGetValue(KeyContext& context, KeyId key);
void btPowerMeterGpibAddressSetValue(KeyContext& context, KeyId key, double value);
void btSensorInfoClick(KeyContext& context, KeyId key);

void btRefSourceClick(KeyContext& context, KeyId key);
void btFactoryCalEnabledClick(KeyContext& context, KeyId key);
void btRFOutClick(KeyContext& context, KeyId key);
void btBeepCompleteClick(KeyContext& context, KeyId key);
void btBeepCompleteTestClick(KeyContext& context, KeyId key);
void btBeepWarningClick(KeyContext& context, KeyId key);
void btBeepWarningTestClick(KeyContext& context, KeyId key);
void btAboutClick(KeyContext& context, KeyId key);

// --- Frequency offset. The port keys read their port from the page they are on.
void btFOMStatusClick(KeyContext& context, KeyId key);
double btFOMMult1GetValue(KeyContext& context, KeyId key);
void btFOMMult1SetValue(KeyContext& context, KeyId key, double value);
// Also the step of the dividers.
void btFOMMult1Increment(KeyContext& context, KeyId key, double& value, int rate);
double btFOMDiv1GetValue(KeyContext& context, KeyId key);
void btFOMDiv1SetValue(KeyContext& context, KeyId key, double value);
double btFOMOffset1GetValue(KeyContext& context, KeyId key);
void btFOMOffset1SetValue(KeyContext& context, KeyId key, double value);
void btFOMOffset1Increment(KeyContext& context, KeyId key, double& value, int rate);
void btFOMAdjustONClick(KeyContext& context, KeyId key);
void btFOMAdjPortClick(KeyContext& context, KeyId key);
double btFOMAdjValueGetValue(KeyContext& context, KeyId key);
void btFOMAdjValueSetValue(KeyContext& context, KeyId key, double value);
void btFOMAdjValueIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btFOMContinuousClick(KeyContext& context, KeyId key);
void btFOMAdjImmediateClick(KeyContext& context, KeyId key);
// The three period keys: the key's place on its page is the period code.
void btFOMAdjPeriodClick(KeyContext& context, KeyId key);

struct TActiveObjects;
struct TKeyWriter;
// The frequency offset mode, the keys it disables, and the factory correction.
void RefreshSetupKeys(const TKeyWriter& w, const TActiveObjects& a);
