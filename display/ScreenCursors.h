#pragma once
// The program's cursor registry: Qt's stock shapes for the negative numbers and the
// program's own cursors, drawn in code, at 2 to 10.

#include <QCursor>
#include <QPixmap>
#include <string>

#include "display/model/Cursors.h"

// Draws and registers the program's nine cursors; later calls change nothing. The main
// window calls it once when it is created; ScreenCursor calls it when nobody has.
void LoadCustomCursors();

// The cursor of a number; the arrow for a number nobody registered.
QCursor ScreenCursor(TCursor cursor);

// The name a custom cursor was registered under ("VScaleCur"), empty for the others.
std::string CustomCursorName(TCursor cursor);
