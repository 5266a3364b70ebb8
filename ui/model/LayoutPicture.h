#pragma once
// The pictures on the channel-layout and trace-layout keys: one framed rectangle per
// panel of the layout, as the graph area would place them.

#include "core/ScreenUtils.h"
#include "platform/Canvas.h"

inline constexpr int LayoutPictureWidth = 36;
inline constexpr int LayoutPictureHeight = 24;

// Draws layout `layout` (0..15) into `bounds`; nothing for another layout.
void DrawLayoutPicture(TCanvas& canvas, int layout, const TRect& bounds);
