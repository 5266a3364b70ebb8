#pragma once
// The power and receiver calibrations, the loss table the power calibration reads, and
// the scalar and vector mixer calibrations of the active channel. The measurement keys
// start one sweep through the calibrator and return at once; the selection keys flip the
// port kept in the channel's calibration data. The keys store nothing else: check marks
// and sub-captions come from the main window's synchroniser.
//
// Ports are 0-based (2: both ports, the thru of the scalar mixer). Nothing happens while
// no channel is active; calibrator errors leave the handlers as they come.

#include "ui/model/keys/KeyBindings.h"

// --- Power calibration.
void btPowerCalPortClick(KeyContext& context, KeyId key);
void btPowerCorrectionClick(KeyContext& context, KeyId key);
void btPowerCalClick(KeyContext& context, KeyId key);

// --- Receiver calibration.
void btRcvCalPortClick(KeyContext& context, KeyId key);
void btRcvCalCorrectionClick(KeyContext& context, KeyId key);
void btRcvSourcePortClick(KeyContext& context, KeyId key);
void btRcvCalSweepClick(KeyContext& context, KeyId key);

// --- The loss table of the power calibration's port, in the bottom panel's loss editor.
void btLossCompenClick(KeyContext& context, KeyId key);
// The editor's selected row; a row on no point changes nothing ("Add" on an empty table
// makes its first point).
void btLossCompenDeleteClick(KeyContext& context, KeyId key);
void btLossCompenAddClick(KeyContext& context, KeyId key);
void btLossCompenClearOKClick(KeyContext& context, KeyId key);
void btLossCompenCancelClick(KeyContext& context, KeyId key);
void btLossCompenSaveClick(KeyContext& context, KeyId key);
void btLossCompenLoadClick(KeyContext& context, KeyId key);
void bbLossCompenEditShow(KeyContext& context, PageId page);
void bbLossCompenEditHide(KeyContext& context, PageId page);

// --- Scalar mixer calibration: standard (0 open, 1 short, 2 load, 3 thru) or power, at
// a port and the first or second frequency.
void btSMCOpenP1F1Click(KeyContext& context, KeyId key);
void btSMCOpenP1F2Click(KeyContext& context, KeyId key);
void btSMCOpenP2F1Click(KeyContext& context, KeyId key);
void btSMCOpenP2F2Click(KeyContext& context, KeyId key);
void btSMCShortP1F1Click(KeyContext& context, KeyId key);
void btSMCShortP1F2Click(KeyContext& context, KeyId key);
void btSMCShortP2F1Click(KeyContext& context, KeyId key);
void btSMCShortP2F2Click(KeyContext& context, KeyId key);
void btSMCLoadP1F1Click(KeyContext& context, KeyId key);
void btSMCLoadP1F2Click(KeyContext& context, KeyId key);
void btSMCLoadP2F1Click(KeyContext& context, KeyId key);
void btSMCLoadP2F2Click(KeyContext& context, KeyId key);
void btSMCThruF1Click(KeyContext& context, KeyId key);
void btSMCThruF2Click(KeyContext& context, KeyId key);
void btSMCPowerP1F1Click(KeyContext& context, KeyId key);
void btSMCPowerP1F2Click(KeyContext& context, KeyId key);
void btSMCPowerP2F1Click(KeyContext& context, KeyId key);
void btSMCPowerP2F2Click(KeyContext& context, KeyId key);
void btScalarMixerApplyClick(KeyContext& context, KeyId key);
// "OK" discards every scalar-mixer measurement of the active channel; "Cancel" goes back.
void btSMCCancelOKClick(KeyContext& context, KeyId key);
void btSMCCancelNoClick(KeyContext& context, KeyId key);

// --- Vector mixer calibration.
void btVMCPortClick(KeyContext& context, KeyId key);
double btVMC_LO_FrequencyGetValue(KeyContext& context, KeyId key);
void btVMC_LO_FrequencySetValue(KeyContext& context, KeyId key, double hz);
// The three IF radios by their position on the page (0 RF + LO, 1 RF - LO, 2 LO - RF).
void btVMC_RF_Plus_LOClick(KeyContext& context, KeyId key);
void btVMCOpenClick(KeyContext& context, KeyId key);
void btVMCShortClick(KeyContext& context, KeyId key);
void btVMCLoadClick(KeyContext& context, KeyId key);
void btVMCSetupOptionClick(KeyContext& context, KeyId key);
void btVMCSaveClick(KeyContext& context, KeyId key);

struct TActiveObjects;
struct TKeyWriter;
// The mixer standards measured, the power and receiver calibrations and the loss table.
void RefreshPowerMixerCalKeys(const TKeyWriter& w, const TActiveObjects& a);
