#include "core/NumberText.h"

#include <string>

#include "core/Errors.h"
#include "core/FloatText.h"

double StrToFloatAnySeparator(std::string_view text) {
  double value = 0.0;
  if (!TryParseFloat(TrimBlanks(text), value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

namespace {
bool IsListBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

void ParseNumberList(std::string_view text, TDoubles& out) {
  out.clear();
  std::string s(text);
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  std::string_view rest(s);
  for (;;) {
    std::size_t i = 0;
    while (i < rest.size() && IsListBlank(rest[i])) ++i;
    rest.remove_prefix(i);
    double value = 0.0;
    const std::size_t taken = ScanFloatPrefix(rest, value);
    if (taken == 0) return;
    out.push_back(value);
    rest.remove_prefix(taken);
  }
}
