#pragma once
// The captions of the standard's model coefficients keep the form the key catalogue and
// the translation table carry ("C2_10`dg F/Hzc"): the coefficient's name, "_10", a grave
// accent and a tail of letters that stand for the exponent's digits, then the unit. The
// keys draw them as "C2·10⁻³⁶ F/Hz²".

#include <string>
#include <string_view>

// "_" before "10" becomes a middle dot, the grave accent a superscript minus, the tail's
// letters superscript digits (b 1, c 2, d 3, h 4, e 5, g 6, f 7) and a "c" or "d" right
// after "Hz" a superscript 2 or 3. Text of any other form comes back unchanged.
std::string CoefficientCaptionText(std::string_view caption);
