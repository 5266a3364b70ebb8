#pragma once
// The Display page and its sub-pages: the active trace and channel, maximising, display
// update and the display properties (full screen, colours, lines, fonts).

#include <optional>

#include "core/ScreenUtils.h"
#include "ui/model/keys/KeyBindings.h"

// A colour component as the colour keys show it: 0 red, 1 green, 2 blue of the colour
// with system colours resolved.
int ColorComponent(TColor color, int component);
// The resolved colour with one component replaced by a typed number, truncated and kept
// within 0..255 (a number below the darkest stays the darkest).
TColor WithColorComponent(TColor color, int component, double value);

// The index one after `index` among `count`, or the first after the last; and back.
int NextIndex(int index, int count);
int PreviousIndex(int index, int count);

// Where the main window goes when full screen is switched: on, over the whole screen;
// off, onto the work area only when it is wider or higher than that, else nowhere.
std::optional<TRect> FullScreenPlacement(bool on, const TRect& window, const TRect& screen, const TRect& workArea);
