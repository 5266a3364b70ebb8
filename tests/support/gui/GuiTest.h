#pragma once
// Helpers of the widget suites.

#include <QImage>
#include <functional>
#include <string>

class QMessageBox;
class QWidget;

#include "core/ScreenUtils.h"

// The program's own fonts, from the committed files, so every render is the same on every
// machine; the default is the program's, "Kvezo Tahoma" at 11 pixels.
inline constexpr const char* TestFontFolder = KVEZO_TEST_FONT_DIR;
inline constexpr const char* TestFontFamily = "Kvezo Tahoma";
inline constexpr int TestFontPixels = 11;

// Loads the program's fonts as application fonts and makes "Kvezo Tahoma" the default;
// false when a file is missing or not a font.
bool InstallTestFont();

// The RGB colour of an image pixel.
TColor PixelOf(const QImage& image, int x, int y);

// Saves a render as PNG under the build tree for a person to look at; tests never read
// it back. Returns the path written, or empty.
std::string SaveGrabForPeople(const QImage& image, const std::string& name);

// Runs `act` on the first message box once it is open and visible: a modal box's own
// loop runs while the test waits inside the call that opened it.
void WhenABoxIsOpen(std::function<void(QMessageBox&)> act);

// A left click at the widget's centre, pressed and released by events sent straight to it:
// what the widget's own handlers and event filters see of a click, with no window system.
void SendClickAtCentre(QWidget* widget);
