#pragma once
// The one conversion between the bytes of the bus and the text of the automation link. The
// bus carries the instrument's 8-bit code page 1251; the link, like the program, UTF-8.

#include <string>
#include <string_view>

// Text received from the bus for the link: bytes that are valid UTF-8 holding a non-ASCII
// byte are taken as UTF-8 (a controller that sends it), any others as code page 1251.
std::string BstrFromText(std::string_view busBytes);

// Text of the link for the bus, in code page 1251; a character the code page lacks
// becomes "?".
std::string TextFromBstr(std::string_view linkText);
