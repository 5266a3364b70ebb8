#pragma once
// Float text that does not depend on the process locale: "." is always the decimal
// separator written, readers take "." or ",". "nan", "inf" and hexadecimal floats are
// never numbers; non-finite values are written as "NAN", "INF" and "-INF".

#include <cstddef>
#include <string>
#include <string_view>

// Fixed notation with the given number of decimals (as "%.*f").
std::string FormatFixed(double x, int decimals);

// Exponent notation with the given number of decimals: "1.23E+03" (as "%.*E").
std::string FormatExponent(double x, int decimals);
// The same text appended to `out`, without a string of its own per number (file writers).
void AppendExponent(std::string& out, double x, int decimals);
// The same text written at `out`, which has room for ExponentRoom characters; returns the
// end of the text.
inline constexpr std::size_t ExponentRoom = 512;
char* WriteExponent(char* out, double x, int decimals);

// General notation with at most `significant` digits, trailing zeros dropped (as "%.*G").
std::string FormatGeneral(double x, int significant);
// The same text written at `out`, which has room for GeneralRoom characters; returns the
// end of the text.
inline constexpr std::size_t GeneralRoom = 512;
char* WriteGeneral(char* out, double x, int significant);

// The shortest text that reads back as exactly x.
std::string FormatShortest(double x);

// The text written for a non-finite value, or empty when x is finite.
std::string_view NonFiniteText(double x);

// Reads the whole text as one number: optional sign, digits with at most one decimal
// separator ("." or ","), optional exponent. No blanks. False, with `out` untouched, for
// anything else, including values beyond the range of a double.
bool TryParseFloat(std::string_view text, double& out);

// Reads the longest number at the start of the text ("." as separator only), the way a C
// string-to-double conversion does, without skipping blanks. Returns the number of
// characters taken, 0 when no number starts there.
std::size_t ScanFloatPrefix(std::string_view text, double& out);

// Removes blanks and control characters at both ends.
std::string_view TrimBlanks(std::string_view text);
