#pragma once
// The calibration kit keys: the active kit out of the eleven slots, the system reference
// impedance, the factory restore, and the kit editor (the kit's label and standards, and
// the selected standard's number, label, type, connection and model values). Each key
// calls one operation of the kit store, the active kit or its selected standard; the
// main window's kit synchroniser rewrites the keys afterwards.
//
// A key that needs the selected standard does nothing while the selection lies outside
// the kit; an active kit index outside 0..10 raises the store's command error 222.

#include "ui/model/keys/KeyBindings.h"

// The "System Z0" step: 75 ohm from 50 ohm (equal by the settings' relative 1e-12),
// 50 ohm from any other value, whatever the rate.
double SystemZ0Step(double value, int rate);

// The factor between a model coefficient and the number its key shows: C0..C3 1e-15,
// 1e-27, 1e-36, 1e-45; L0..L3 1e-12, 1e-24, 1e-33, 1e-42. 0 for any other key.
double CoefficientScale(KeyId key);

// The keys whose edit writes into the active kit's selected standard (its number, label
// and values), and those that write into the active kit itself (these and its label).
bool ActsOnSelectedStandard(KeyId key);
bool ActsOnActiveKit(KeyId key);

void btRestoreKitClick(KeyContext& context, KeyId key);
double btSystemZ0GetValue(KeyContext& context, KeyId key);
void btSystemZ0SetValue(KeyContext& context, KeyId key, double value);
void btSystemZ0Increment(KeyContext& context, KeyId key, double& value, int rate);

// "Cal Kit 1".."Cal Kit 11": the slot of the key's position, then back to "Calibration".
void btCalKit1Click(KeyContext& context, KeyId key);
void btAddStdClick(KeyContext& context, KeyId key);
// The standard keys of "Edit Cal Kit" select the standard of their position; the key's
// own link then opens "Cal STD".
void btCalStd1Click(KeyContext& context, KeyId key);

// "Number": truncated and saturated to an integer; the standard keeps it in 1..99.
double btSdtNoGetValue(KeyContext& context, KeyId key);
void btSdtNoSetValue(KeyContext& context, KeyId key, double value);
void btSdtNoIncrement(KeyContext& context, KeyId key, double& value, int rate);
// The eight coefficient keys, in the units of CoefficientScale.
double btStdC0GetValue(KeyContext& context, KeyId key);
void btStdC0SetValue(KeyContext& context, KeyId key, double value);
double btOffsetDelayGetValue(KeyContext& context, KeyId key);
void btOffsetDelaySetValue(KeyContext& context, KeyId key, double value);
double btOffsetZ0GetValue(KeyContext& context, KeyId key);
void btOffsetZ0SetValue(KeyContext& context, KeyId key, double value);
double btOffsetLossGetValue(KeyContext& context, KeyId key);
void btOffsetLossSetValue(KeyContext& context, KeyId key, double value);
double btArbImpedanceGetValue(KeyContext& context, KeyId key);
void btArbImpedanceSetValue(KeyContext& context, KeyId key, double value);

// "STD Type": the type of the key's position ("Data Based" stores 4, undefined), then
// back to "Cal STD".
void btStdOpenClick(KeyContext& context, KeyId key);
// "Connection": ports of the key's position (0 both, 1 port 1, 2 port 2), then back.
void btStdPort1Click(KeyContext& context, KeyId key);
// "Delete STD": "OK" deletes the selected standard and shows "Edit Cal Kit"; "Cancel"
// goes back to "Cal STD".
void btDeleteStdOkClick(KeyContext& context, KeyId key);
void btDeleteStdNoClick(KeyContext& context, KeyId key);

void btKitLabelSetText(KeyContext& context, KeyId key, const std::string& text);
void btStdLabelSetText(KeyContext& context, KeyId key, const std::string& text);
// Leaving a label page closes the on-screen keyboard.
void bbEditKitLabelHide(KeyContext& context, PageId page);
void bbEditSTDLabelHide(KeyContext& context, PageId page);
