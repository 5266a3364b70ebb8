#pragma once
// The time-domain transform, the time gate and the parameter conversion of the active
// trace ("Time Domain", "Gating", "Conversion" under "Analysis"), and the key that puts
// the active channel's frequency points on the harmonics of its start frequency.

#include "ui/model/keys/KeyBindings.h"

class TStimulusRange;

// --- "Time Domain" and its "Type" and "Window" pages.
void btTransformOnClick(KeyContext& context, KeyId key);
double btTransformStartGetValue(KeyContext& context, KeyId key);
void btTransformStartSetValue(KeyContext& context, KeyId key, double value);
// Start, stop and center: the span step of the time limits, within the limits.
void btTransformStartIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btTransformStopGetValue(KeyContext& context, KeyId key);
void btTransformStopSetValue(KeyContext& context, KeyId key, double value);
double btTransformCenterGetValue(KeyContext& context, KeyId key);
void btTransformCenterSetValue(KeyContext& context, KeyId key, double value);
double btTransformSpanGetValue(KeyContext& context, KeyId key);
void btTransformSpanSetValue(KeyContext& context, KeyId key, double value);
void btTransformSpanIncrement(KeyContext& context, KeyId key, double& value, int rate);
// The three keys of "Type": the transform type by the key's position.
void btTransBandPassClick(KeyContext& context, KeyId key);
// "Maximum", "Normal", "Minimum": Kaiser beta 13, 6, 0.
void btWindowMaxClick(KeyContext& context, KeyId key);
double btTransformWidthGetValue(KeyContext& context, KeyId key);
void btTransformWidthSetValue(KeyContext& context, KeyId key, double value);
void btTransformWidthIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btKaiserBetaGetValue(KeyContext& context, KeyId key);
void btKaiserBetaSetValue(KeyContext& context, KeyId key, double value);
void btKaiserBetaIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btFreqLowPassClick(KeyContext& context, KeyId key);

// --- "Gating" and its "Shape" page.
void btGatingOnClick(KeyContext& context, KeyId key);
double btGatingStartGetValue(KeyContext& context, KeyId key);
void btGatingStartSetValue(KeyContext& context, KeyId key, double value);
void btGatingStartIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btGatingStopGetValue(KeyContext& context, KeyId key);
void btGatingStopSetValue(KeyContext& context, KeyId key, double value);
double btGatingCenterGetValue(KeyContext& context, KeyId key);
void btGatingCenterSetValue(KeyContext& context, KeyId key, double value);
double btGatingSpanGetValue(KeyContext& context, KeyId key);
void btGatingSpanSetValue(KeyContext& context, KeyId key, double value);
void btGatingSpanIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btGatingTypeClick(KeyContext& context, KeyId key);
// "Maximum", "Wide", "Normal", "Minimum": shapes 3, 2, 1, 0.
void btShapeMaxClick(KeyContext& context, KeyId key);

// --- "Conversion" and its "Function" page.
void btConversionOnClick(KeyContext& context, KeyId key);
// The function by the key's position on "Function", then back to "Conversion".
void btZReflectionClick(KeyContext& context, KeyId key);

// The harmonic grid on a stimulus range of N points: the start at stop / N when the stop
// allows it (stop >= N x the instrument's minimum), then the stop at N x the start.
void SetLowPassFrequencies(TStimulusRange& range, double minFrequency);

struct TActiveObjects;
struct TKeyWriter;
// The time-domain transform, the gating and the conversion of the active trace.
void RefreshAnalysisKeys(const TKeyWriter& w, const TActiveObjects& a);
