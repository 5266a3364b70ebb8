#pragma once
// "Correction" and the six calibration procedures of the active channel: each standard
// key starts one measurement sweep through the calibrator and returns at once, "Select
// Port" and "Select Ports" flip the port or direction kept in the channel's calibration
// data, "Apply" computes and installs the correction, and each procedure's cancel page
// empties what was collected for it. The keys store nothing: their check marks and
// enabled states come from the main window's synchroniser.
//
// Standard codes 0 open, 1 short, 2 load, 3 thru, 4 isolation; port codes 0 port 1,
// 1 port 2, 2 both ports (the full two-port thru and isolation). Nothing happens while
// no channel is active; calibrator errors leave the handlers as they come.

#include "ui/model/keys/KeyBindings.h"

// "Correction": the active range's user correction flag, inverted.
void btCorrectionClick(KeyContext& context, KeyId key);

// "Select Port" (PortRefl) and "Select Ports" (PortTrans): 1 - the current selection.
void btReflPort1Click(KeyContext& context, KeyId key);
void btTransPort1Click(KeyContext& context, KeyId key);

// The standards at PortRefl (Response Open/Short, Full 1-Port).
void btCalShort1Click(KeyContext& context, KeyId key);
void btCalOpen1Click(KeyContext& context, KeyId key);
void btCalLoad1Click(KeyContext& context, KeyId key);
// The standards at PortTrans (Response Thru, One Path 2-Port).
void btCalThru1Click(KeyContext& context, KeyId key);
void btCalRTIsol1Click(KeyContext& context, KeyId key);
void btCalOpen3Click(KeyContext& context, KeyId key);
void btCalShort3Click(KeyContext& context, KeyId key);
void btCalLoad4Click(KeyContext& context, KeyId key);
// Full 2-Port: each reflection standard at its port, thru and isolation at both.
void btCalOpenP1Click(KeyContext& context, KeyId key);
void btCalShortP1Click(KeyContext& context, KeyId key);
void btCalLoadP1Click(KeyContext& context, KeyId key);
void btCalOpenP2Click(KeyContext& context, KeyId key);
void btCalShortP2Click(KeyContext& context, KeyId key);
void btCalLoadP2Click(KeyContext& context, KeyId key);
void btCalThru2DClick(KeyContext& context, KeyId key);
void btCalRTIsol2DClick(KeyContext& context, KeyId key);

// "Apply" of each procedure; the page stays.
void btRTDoneClick(KeyContext& context, KeyId key);
void btRODoneClick(KeyContext& context, KeyId key);
void btRSDoneClick(KeyContext& context, KeyId key);
void btF1DoneClick(KeyContext& context, KeyId key);
void btERDoneClick(KeyContext& context, KeyId key);
void btF2DoneClick(KeyContext& context, KeyId key);

// The cancel pages: "OK" clears the procedure's data at the selected port or direction
// and shows the procedure page; "Cancel" only shows it.
void btRSCancelOkClick(KeyContext& context, KeyId key);
void btROCancelOkClick(KeyContext& context, KeyId key);
void btRTCancelOkClick(KeyContext& context, KeyId key);
void btF1CancelOkClick(KeyContext& context, KeyId key);
void btERCancelOkClick(KeyContext& context, KeyId key);
void btF2CancelOkClick(KeyContext& context, KeyId key);
void btRSCancelNoClick(KeyContext& context, KeyId key);
void btROCancelNoClick(KeyContext& context, KeyId key);
void btRTCancelNoClick(KeyContext& context, KeyId key);
void btF1CancelNoClick(KeyContext& context, KeyId key);
void btERCancelNoClick(KeyContext& context, KeyId key);
void btF2CancelNoClick(KeyContext& context, KeyId key);

struct TActiveObjects;
struct TKeyWriter;
// The correction switch and which standards each procedure has measured.
void RefreshCalibrationKeys(const TKeyWriter& w, const TActiveObjects& a);
