#pragma once
// The format keys of the active trace and the "Scale" page: the current format's scale,
// reference value and position, the window's divisions, automatic scaling, electrical
// delay and phase offset. Steps only propose a value; the setters clamp.

#include "ui/model/keys/KeyBindings.h"

// Every format key: the format of the key's tag, then back to the page above "Format",
// also from the "Smith" and "Polar" pages.
void btLogMagClick(KeyContext& context, KeyId key);

double btGetScaleDiv(KeyContext& context, KeyId key);
void btSetScaleDiv(KeyContext& context, KeyId key, double value);
void btScaleDivIncrement(KeyContext& context, KeyId key, double& value, int rate);

double btRefValueGetValue(KeyContext& context, KeyId key);
void btRefValueSetValue(KeyContext& context, KeyId key, double value);
void btRefValueIncrement(KeyContext& context, KeyId key, double& value, int rate);

double btRefPositionGetValue(KeyContext& context, KeyId key);
void btRefPositionSetValue(KeyContext& context, KeyId key, double value);
void btRefPositionIncrement(KeyContext& context, KeyId key, double& value, int rate);

double btGetDivisions(KeyContext& context, KeyId key);
void btSetDivisions(KeyContext& context, KeyId key, double value);
void btDivisionsIncrement(KeyContext& context, KeyId key, double& value, int rate);

void btAutoScaleClick(KeyContext& context, KeyId key);
void btAutoRefClick(KeyContext& context, KeyId key);

double btEDelayGetValue(KeyContext& context, KeyId key);
void btEDelaySetValue(KeyContext& context, KeyId key, double value);
void btEDelayIncrement(KeyContext& context, KeyId key, double& value, int rate);

double btPhaseOffsetGetValue(KeyContext& context, KeyId key);
void btPhaseOffsetSetValue(KeyContext& context, KeyId key, double value);
void btPhaseOffsetIncrement(KeyContext& context, KeyId key, double& value, int rate);

struct TActiveObjects;
struct TKeyWriter;
// The format of the active trace and its scale.
void RefreshFormatScaleKeys(const TKeyWriter& w, const TActiveObjects& a);
