#pragma once
// The format keys of the active trace and the "Scale" page: the current format's scale,
// reference value and position, the window's divisions, automatic scaling, electrical
// delay and phase offset.

#include "ui/model/keys/KeyBindings.h"

double btGetScaleDiv(KeyContext& context, KeyId key);
void btSetScaleDiv(KeyContext& context, KeyId key, double value);
void btScaleDivIncrement(KeyContext& context, KeyId key, double& value, int rate);
