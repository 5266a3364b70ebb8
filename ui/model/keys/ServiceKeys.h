#pragma once
// The Service Functions pages and the Performance Test page: the hardware overrides and
// procedure parameters of the service settings, the factory procedures, the adapter
// measurement, the EEPROM information, the synthesizer and spur-search windows, and the
// two test protocols. Toggles pass the negation of the current flag; typed attenuator
// settings and DAC codes are truncated without overflow and then clamped by the setter.
// The keys store nothing else: sub-captions come from the main window's
// SyncServiceKeys and SyncPerfTypeKey. A missing procedure or form does nothing.

#include "ui/model/keys/KeyBindings.h"

// --- Service Functions.
void btDeviceInfoClick(KeyContext& context, KeyId key);
void btTuneSynt716Click(KeyContext& context, KeyId key);
void btNeedleTestClick(KeyContext& context, KeyId key);
void btPointTimingsClick(KeyContext& context, KeyId key);

// --- Attenuator Control.
void btAttControlClick(KeyContext& context, KeyId key);
double btStepAttGetValue(KeyContext& context, KeyId key);
void btStepAttSetValue(KeyContext& context, KeyId key, double value);
double btStepAtt2GetValue(KeyContext& context, KeyId key);
void btStepAtt2SetValue(KeyContext& context, KeyId key, double value);
double btDACCodeGetValue(KeyContext& context, KeyId key);
void btDACCodeSetValue(KeyContext& context, KeyId key, double value);
double btDACCode2GetValue(KeyContext& context, KeyId key);
void btDACCode2SetValue(KeyContext& context, KeyId key, double value);
// value + rate; the setter limits.
void btStepAttIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btStepMeanderClick(KeyContext& context, KeyId key);
void btStepRampClick(KeyContext& context, KeyId key);
void btDACMeanderClick(KeyContext& context, KeyId key);
void btDACRampClick(KeyContext& context, KeyId key);

// --- Power Calibration (factory).
void btPwrTunPortClick(KeyContext& context, KeyId key);
void btFactoryPwrCalClick(KeyContext& context, KeyId key);
double btTestLevelGetValue(KeyContext& context, KeyId key);
void btTestLevelSetValue(KeyContext& context, KeyId key, double dbm);
void btTestLevelIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btCalTestLevelClick(KeyContext& context, KeyId key);
void btRCompresClick(KeyContext& context, KeyId key);
void btTCompressClick(KeyContext& context, KeyId key);
void btPowerMinimumClick(KeyContext& context, KeyId key);

// --- System Calibration. "Full 2-Port Cal" opens its linked page after the procedure.
void btFactoryF2CalClick(KeyContext& context, KeyId key);
void btWritePortCalClick(KeyContext& context, KeyId key);

// --- Adapter Measure.
double btAdapterDelayGetValue(KeyContext& context, KeyId key);
void btAdapterDelaySetValue(KeyContext& context, KeyId key, double seconds);
// Starts the measurement; the key then opens its linked Calibration page.
void btAdapterCalibrateClick(KeyContext& context, KeyId key);
// The page's title key: ends the measurement, then back to Service Functions.
void bbAdapterMeasureTopButtonClick(KeyContext& context, PageId page);
void btAdapterApplySaveClick(KeyContext& context, KeyId key);

// --- DDS Sweep (no key opens the page). The frequencies are in MHz.
void btDDSSweepClick(KeyContext& context, KeyId key);
double btDDSminGetValue(KeyContext& context, KeyId key);
void btDDSminSetValue(KeyContext& context, KeyId key, double mhz);
double btDDSmaxGetValue(KeyContext& context, KeyId key);
void btDDSmaxSetValue(KeyContext& context, KeyId key, double mhz);

// --- Performance Test and Factory Test.
void btPerfTypeClick(KeyContext& context, KeyId key);
void btNewPerfReportClick(KeyContext& context, KeyId key);
void btOpenPerfReportClick(KeyContext& context, KeyId key);
void btNewFactoryTestClick(KeyContext& context, KeyId key);
void btOpenFactoryTestClick(KeyContext& context, KeyId key);
