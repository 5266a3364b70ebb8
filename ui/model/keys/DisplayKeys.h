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

// The frame a window manager draws around the main window's client area.
struct TFrameMargins {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// The client area when full screen goes off: the one the window had before full screen
// came on, framed. A frameless window covering the screen would grow by its title bar, so
// the rule above is applied to the frame, not to the client area: a frame wider or higher
// than the work area takes the work area, the client area what is inside the frame.
TRect WindowedPlacement(const TRect& earlier, const TFrameMargins& frame, const TRect& workArea);
// The client area of a window that asks for `width` x `height`, centred in the work area
// frame and all: the size asked where the work area has room for it with its frame, else
// as much as the work area leaves.
TRect CentredPlacement(int width, int height, const TFrameMargins& frame, const TRect& workArea);

struct TActiveObjects;
struct TKeyWriter;
// The active trace among the channel's traces, and its maximising.
void RefreshDisplayKeys(const TKeyWriter& w, const TActiveObjects& a);
