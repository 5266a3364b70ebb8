// Number text on arbitrary bytes, checked against the C library's conversion in the "C"
// locale: the same texts must be numbers, with the same values, and every value read must
// survive its shortest text.

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Errors.h"
#include "core/FloatText.h"
#include "core/NumberText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool Identical(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// The reference reading of the longest number at the start of `token` (number characters
// only, so the C library sees no hexadecimal, "inf" or "nan"): characters taken, 0 when
// none or when the value is beyond a double.
std::size_t ReferencePrefix(const std::string& token, double& value) {
  char* end = nullptr;
  errno = 0;
  value = strtod_l(token.c_str(), &end, CLocale());
  const auto taken = static_cast<std::size_t>(end - token.c_str());
  if (taken == 0 || (errno == ERANGE && std::isinf(value))) return 0;
  return taken;
}

void CheckShortestText(double value) {
  FuzzCheck(std::isfinite(value), "a number read is not finite");
  FuzzCheck(Identical(StrToFloatAnySeparator(FormatShortest(value)), value), "shortest text does not read back");
}

void CheckSingleNumber(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);

  bool expected = !trimmed.empty();
  std::string normal;
  for (char c : trimmed) {
    if (c == ',') c = '.';
    expected = expected && IsNumberChar(c);
    normal += c;
  }
  double reference = 0.0;
  expected = expected && ReferencePrefix(normal, reference) == normal.size();

  double value = 0.0;
  bool read = true;
  try {
    value = StrToFloatAnySeparator(text);
  } catch (const EConvertError&) {
    read = false;
  }
  FuzzCheck(read == expected, "StrToFloatAnySeparator disagrees on whether the text is a number");
  if (!read) return;
  FuzzCheck(Identical(value, reference), "StrToFloatAnySeparator value differs");
  CheckShortestText(value);
}

bool IsListBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void CheckNumberList(std::string_view text) {
  TDoubles expected;
  std::string normal(text);
  for (char& c : normal)
    if (c == ',') c = '.';
  std::size_t pos = 0;
  for (;;) {
    while (pos < normal.size() && IsListBlank(normal[pos])) ++pos;
    std::size_t end = pos;
    while (end < normal.size() && IsNumberChar(normal[end])) ++end;
    double value = 0.0;
    const std::size_t taken = ReferencePrefix(normal.substr(pos, end - pos), value);
    if (taken == 0) break;
    expected.push_back(value);
    pos += taken;
  }

  TDoubles numbers{1.0, 2.0};  // the list must be replaced, not appended to
  ParseNumberList(text, numbers);
  FuzzCheck(numbers.size() == expected.size(), "ParseNumberList count differs");
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    FuzzCheck(Identical(numbers[i], expected[i]), "ParseNumberList value differs");
    CheckShortestText(numbers[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSingleNumber(text);
  CheckNumberList(text);
  return 0;
}
