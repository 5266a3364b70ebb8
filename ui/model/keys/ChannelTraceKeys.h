#pragma once
// The keys that arrange the channel windows and the traces, choose what the active trace
// measures, keep its memory and data math, switch and edit the window's title, and run
// the power sensor. A handler shared by the keys of a page acts on the pressed key's
// position or tag on that page; a key of another page does nothing.

#include "ui/model/keys/KeyBindings.h"

// "Allocate Channels": the main window's channel layout by position 0..15.
void btChanLayout1Click(KeyContext& context, KeyId key);
// "Allocate Traces": the active channel window's trace layout by position 0..15.
void btTraceLayout1Click(KeyContext& context, KeyId key);
// "Num Of Traces": the active channel's trace count by the key's tag 1..16.
void btNumTraces1Click(KeyContext& context, KeyId key);
// The S-parameter keys by position: 0 S11, 1 S21, 2 S12, 3 S22; back to the main page.
void btS11Click(KeyContext& context, KeyId key);
// The absolute receivers: A and B with their source port, R1 and R2 leave the port alone.
void btAbsA1Click(KeyContext& context, KeyId key);
void btAbsB1Click(KeyContext& context, KeyId key);
void btAbsR1Click(KeyContext& context, KeyId key);
void btAbsA2Click(KeyContext& context, KeyId key);
void btAbsB2Click(KeyContext& context, KeyId key);
void btAbsR2Click(KeyContext& context, KeyId key);
// The trace display (data, memory, both, none) and the data math by position.
void btTraceDataClick(KeyContext& context, KeyId key);
void btDataDivMemClick(KeyContext& context, KeyId key);
// "Data -> Memory": the memory taken; a trace showing data only shows both from now on.
void btMemorizeClick(KeyContext& context, KeyId key);
// "Title Label": the active window's title line on or off.
void btShowTitleClick(KeyContext& context, KeyId key);
// "Edit Title Label": a hidden title shown, then its editor opened.
void btEditTitleClick(KeyContext& context, KeyId key);
// The on-screen keyboard on or off; also the keys of the kit and standard label pages.
void btEditSTDLabelOSKClick(KeyContext& context, KeyId key);
// Leaving the title page closes the on-screen keyboard.
void bbEditTitleLabelHide(KeyContext& context, PageId page);
// "Measure" / "Port 1" and "Port 2": the power-sensor run at the port of the key's position.
void btPowerSensor1Click(KeyContext& context, KeyId key);
// Every "Power Sensor Zero Correction" key: the main window's zeroing.
void btPowerSensorZeroingClick(KeyContext& context, KeyId key);
// "Abort" of the power-sensor run.
void btPowerSensorCancelClick(KeyContext& context, KeyId key);

struct TActiveObjects;
struct TKeyWriter;
// The trace layout, the measured parameter, the trace count, display and math, the title.
void RefreshChannelTraceKeys(const TKeyWriter& w, const TActiveObjects& a);
