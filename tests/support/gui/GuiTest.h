#pragma once
// Helpers of the widget suites.

#include <QImage>
#include <string>

#include "core/ScreenUtils.h"

// The font file every render uses until the program brings its own fonts.
inline constexpr const char* TestFontFile = KVEZO_TEST_FONT_FILE;
inline constexpr const char* TestFontFamily = "DejaVu Sans";

// Loads the test font as an application font and makes it the default; false when the
// file is missing.
bool InstallTestFont();

// The RGB colour of an image pixel.
TColor PixelOf(const QImage& image, int x, int y);

// Saves a render as PNG under the build tree for a person to look at; tests never read
// it back. Returns the path written, or empty.
std::string SaveGrabForPeople(const QImage& image, const std::string& name);
