#pragma once
// Number text shared by the display, the editors, the soft keys and the file readers:
// parsing with either decimal mark, rounding, engineering text with metric prefixes and the
// step arithmetic of the soft keys.

#include <string>
#include <string_view>

#include "core/Types.h"

// Reads a number typed with "." or "," as decimal mark (blanks at both ends ignored).
// Throws EConvertError when the text is not one number.
double StrToFloatAnySeparator(std::string_view text);

// Reads blank-separated numbers ("," counts as ".") into `out` until the first text that
// is not a number. Never fails: bad text ends the list.
void ParseNumberList(std::string_view text, TDoubles& out);
