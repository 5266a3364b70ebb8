/*
 * Makes the short texts of soft keys from switch states and numbers, and rounds values to a number
 * of significant digits.
 */
#include "ui/model/softkeys/KeyTexts.h"

#include <cmath>

#include "controls/model/Inplaced.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/Types.h"

namespace keytext {

std::string OnOff(bool on) { return on ? LangText("ON", "Вкл.") : LangText("OFF", "Откл."); }

std::string Eng(double x, const std::string& unit) { return Str_Mult(x) + unit; }

std::string General(double x) { return FormatGeneral(x, 6); }

std::string Integer(double x) { return std::to_string(SaturatingRound<long long>(x)); }

double RoundSignificant(double x, int digits) {
  // Zero, infinities and NaN leave here, before any text is made.
  if (!std::isfinite(x) || x == 0) return x;
  // One digit stands before the point, hence digits - 1: 1234 at 3 digits becomes 1.23e3 and
  // returns 1230. Should the reading fail, x comes back unrounded.
  double rounded = x;
  // The exponent text carries exactly the digits asked for; reading it back rounds once.
  return TryParseFloat(FormatExponent(x, digits - 1), rounded) ? rounded : x;
}

std::string Hz() { return LangText("Hz", "Гц"); }
std::string Seconds() { return LangText("s", "с"); }
std::string Dbm() { return LangText("dBm", "дБм"); }
std::string DbPerGHz() { return LangText("dB/GHz", "дБ/ГГц"); }
std::string Db() { return LangText("dB", "дБ"); }

}  // namespace keytext
