#pragma once
// The keys that arrange the channel windows and the traces, choose what the active trace
// measures, keep its memory and data math, switch and edit the window's title, and run
// the power sensor.

#include "ui/model/keys/KeyBindings.h"

// The S-parameter keys by position: 0 S11, 1 S21, 2 S12, 3 S22; back to the main page.
void btS11Click(KeyContext& context, KeyId key);
