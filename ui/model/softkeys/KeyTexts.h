#pragma once
// The texts the synchronisers write into the soft keys: on/off words, engineering values
// with their unit, general and integer numbers, each in the interface language.

#include <string>

namespace keytext {

// "ON"/"OFF", or the Russian words.
std::string OnOff(bool on);
// The value with its SI prefix letter ("1.5_G"), then the unit.
std::string Eng(double x, const std::string& unit);
// Six significant digits, "." always.
std::string General(double x);
// A rounded count or index; saturates, NaN gives 0.
std::string Integer(double x);
// x with at most `digits` significant digits; non-finite values and 0 as they are.
double RoundSignificant(double x, int digits);

std::string Hz();
std::string Seconds();
std::string Dbm();
std::string DbPerGHz();
std::string Db();
// The program's font draws these as the degree and ohm signs in both languages.
inline constexpr const char* Degree = "`";
inline constexpr const char* Ohm = "@";

}  // namespace keytext
