#pragma once
// The sweep plan of the active channel's range: start, stop, center, span, points and
// point delay on "Stimulus", the sweep type, the source power, slope and CW frequency on
// "Power", and the segment table page with its editor and its file keys.

#include <string>

#include "ui/model/keys/KeyBindings.h"

double btStartGetValue(KeyContext& context, KeyId key);
void btStartSetValue(KeyContext& context, KeyId key, double value);
// Also the step of "Stop" and "Center".
void btStartIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btStopGetValue(KeyContext& context, KeyId key);
void btStopSetValue(KeyContext& context, KeyId key, double value);
double btCenterGetValue(KeyContext& context, KeyId key);
void btCenterSetValue(KeyContext& context, KeyId key, double value);
double btSpanGetValue(KeyContext& context, KeyId key);
void btSpanSetValue(KeyContext& context, KeyId key, double value);
void btSpanIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btPointsGetValue(KeyContext& context, KeyId key);
void btPointsSetValue(KeyContext& context, KeyId key, double value);
void btPointsIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btDelayGetValue(KeyContext& context, KeyId key);
void btDelaySetValue(KeyContext& context, KeyId key, double value);
void btDelayIncrement(KeyContext& context, KeyId key, double& value, int rate);

// The four keys of "Sweep Type": the type by the key's position, then back to "Stimulus".
void btSweepTypeClick(KeyContext& context, KeyId key);

double btPowerGetValue(KeyContext& context, KeyId key);
void btPowerSetValue(KeyContext& context, KeyId key, double value);
void btPowerIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btSlopeGetValue(KeyContext& context, KeyId key);
void btSlopeSetValue(KeyContext& context, KeyId key, double value);
void btSlopeIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btSlopeEnableClick(KeyContext& context, KeyId key);
double btFixFreqGetValue(KeyContext& context, KeyId key);
void btFixFreqSetValue(KeyContext& context, KeyId key, double value);
void btFixFreqIncrement(KeyContext& context, KeyId key, double& value, int rate);

void bbSegmEditShow(KeyContext& context, PageId page);
void bbSegmEditHide(KeyContext& context, PageId page);
void btSegmAddClick(KeyContext& context, KeyId key);
void btSegmDeleteClick(KeyContext& context, KeyId key);
void btSegmModeClick(KeyContext& context, KeyId key);
void btListIFBWClick(KeyContext& context, KeyId key);
void btListPowerClick(KeyContext& context, KeyId key);
void btListDelayClick(KeyContext& context, KeyId key);
void btSegmSaveClick(KeyContext& context, KeyId key);
void btSegmLoadClick(KeyContext& context, KeyId key);
void btSegmDisplayClick(KeyContext& context, KeyId key);

// The segment files' filter of both dialogs.
inline constexpr const char* SegmentFileFilter = "Segment files (*.seg)|*.seg|All files (*.*)|*.*";

struct TActiveObjects;
struct TKeyWriter;
// The sweep range, type, points and power, and the segment table.
void RefreshStimulusKeys(const TKeyWriter& w, const TActiveObjects& a);
