#pragma once
// Reply texts and definite-length blocks of the bridge. Numbers are written with "." and
// three exponent digits whatever the locale; non-finite values, which SCPI text cannot
// carry, are written as its "not a number" (9.91E+37) and infinity (+/-9.9E+37).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Variant;

// A reply value of another type than the reply needs: the handler reports it as -200.
inline constexpr int ScpiExecutionError = 200;

// The longest real reply: sign, digit, point, nine digits, "E", sign, three digits.
inline constexpr std::size_t ScpiRealTextSize = 17;

// "%+.9E" with a three-digit exponent: "+2.500000000E+009", "-1.250000000E-001". Writes
// ScpiRealTextSize characters at `out` and returns their end.
char* WriteScpiReal(char* out, double value);
std::string FormatScpiReal(double value);
// "%d", "%u" (of a 32-bit pattern) and the boolean "1"/"0".
std::string FormatScpiInteger(std::int32_t value);
std::string FormatScpiUnsigned(std::uint32_t value);
std::string FormatScpiBoolean(bool value);

// Every value as FormatScpiReal, separated by ","; the text is reserved once.
void FormatRealValues(std::span<const double> values, std::string& out);
// Every value cut toward zero to a 32-bit integer (NaN 0, saturating beyond), "%d".
void FormatIntegerValues(std::span<const double> values, std::string& out);

// The same of a reply value, which must be an array of doubles (any lower bound), else 200
// and nothing appended.
int FormatRealList(const Variant& values, std::string& out);
int FormatIntegerList(const Variant& values, std::string& out);
// Every element of an array as VariantToText gives it, in code page 1251 for the bus,
// separated by ","; no quotes are added. Anything but an array is 200.
int FormatStringList(const Variant& values, std::string& out);
// A text reply as it goes out: unquoted, as the instrument has always answered, but the
// empty text as "" (two quotes), since a reply of no bytes is none and the controller's
// read would wait for its time-out.
std::string TextOrEmptyMark(std::string text);

// Blocks of 100,000,000 data bytes or more are never sent.
inline constexpr std::size_t ScpiMaxBlockData = 100000000;

// Writes "#6" and six digits (below 1,000,000 data bytes) or "#8" and eight digits of the
// data size, then every value as an IEEE double (real64) or single (rounded to nearest;
// beyond its range an infinity), least significant byte first or most significant byte
// first. Returns the bytes written; 0, writing nothing, when there are no values, the data
// reach ScpiMaxBlockData bytes or header and data do not fit `out`.
std::size_t BuildBinaryBlockOfValues(std::span<const double> values, std::span<std::uint8_t> out, bool real64,
                                     bool leastSignificantFirst);
// The same of a reply value, which must be an array of doubles, else 200 with nothing
// written; `written` is the block's size, 0 when nothing can be sent.
int BuildBinaryBlock(const Variant& values, std::span<std::uint8_t> out, bool real64, bool leastSignificantFirst,
                     std::size_t& written);
