#pragma once
// The "Markers" page family: adding, removing and choosing the active trace's markers,
// their searches, statistics and readouts, and the marker display properties.

#include "ui/model/keys/KeyBindings.h"

class TMain;

// The target value's step: a tenth of a division per unit of rate, landing on a multiple
// of the step. A rate of 0, or a step that leaves the finite range, keeps the value.
double TargetValueStep(double value, double scalePerDivision, int rate);

// The digits' step: one up when rate > 0, else one down.
double DigitsStep(double value, int rate);

// The readout position as the key shows it (percent, halves away from zero) and back.
double ReadoutPercent(double position);

// Opens the active marker's stimulus editor once the messages already waiting have run
// (the graph has then drawn the marker's readout). Everything is looked up again when
// it runs, so a channel, trace or marker gone meanwhile opens nothing.
void OpenMarkerEditorLater(TMain& main);

// Whether a value key acts on the active marker itself (its search's peak excursion or
// target), not on the trace's markers as a whole.
bool ActsOnActiveMarker(KeyId key);

struct TActiveObjects;
struct TKeyWriter;
// The markers of the active trace, their search, functions and statistics, and their layout.
void RefreshMarkerKeys(const TKeyWriter& w, const TActiveObjects& a);
