/*
 * Rebuilds a coefficient caption piece by piece: name, power of ten, unit. The caption is returned
 * as it came as soon as a required piece does not fit, so a half-converted text never gets out.
 */
#include "controls/model/CoefficientCaption.h"

namespace {

constexpr std::string_view Marker = "_10`";
constexpr std::string_view MiddleDot = "\u00B7";
constexpr std::string_view SuperscriptMinus = "\u207B";

// The superscript of an exponent letter; empty for a letter that stands for no digit.
std::string_view ExponentDigit(char letter) {
  switch (letter) {
    case 'b': return "\u00B9";
    case 'c': return "\u00B2";
    case 'd': return "\u00B3";
    case 'h': return "\u2074";
    case 'e': return "\u2075";
    case 'g': return "\u2076";
    case 'f': return "\u2077";
    default: return {};
  }
}

}  // namespace

std::string CoefficientCaptionText(std::string_view caption) {
  const std::size_t marker = caption.find(Marker);
  if (marker == std::string_view::npos || marker == 0) return std::string(caption);
  // In "C2_10`dg F/Hzc" the marker is at 2, the tail starts at 6 and the space is at 8, so "dg"
  // gives the digits 3 and 6.
  std::size_t at = marker + Marker.size();
  const std::size_t space = caption.find(' ', at);
  if (space == std::string_view::npos || space == at) return std::string(caption);

  std::string text(caption.substr(0, marker));
  text += MiddleDot;
  text += "10";
  text += SuperscriptMinus;
  for (; at < space; ++at) {
    const std::string_view digit = ExponentDigit(caption[at]);
    if (digit.empty()) return std::string(caption);
    text += digit;
  }
  // The unit keeps its leading space; only a last letter directly after "Hz" is raised.
  std::string_view unit = caption.substr(space);
  if (unit.size() >= 3 && unit.substr(unit.size() - 3, 2) == "Hz") {
    const char power = unit.back();
    if (power == 'c' || power == 'd') {
      text += unit.substr(0, unit.size() - 1);
      text += ExponentDigit(power);
      return text;
    }
  }
  text += unit;
  return text;
}
