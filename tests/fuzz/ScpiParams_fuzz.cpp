// SCPI parameter text against each slot type, with a unit descriptor taken from the input,
// then every conversion of the records parsed. The first byte picks the slot and how many
// there are, the next four the units; the rest is the parameter text.

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ScpiParameters.h"
#include "bridge/ScpiReplies.h"
#include "bridge/ScpiValues.h"
#include "remote/Variant.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ScpiListWalk.h"

namespace {

// Judges the parameter parser and the record conversions by reaching their results a second way
// and comparing. The entry point turns the first five bytes into slots and units, passes the rest
// to ParseParameters, and on code 0 takes each record to the branch for its kind. Numbers go to
// CheckNumber, which sets them against std::from_chars. Lists go to CheckList, which sets the
// cursor walk against SlowElement's count from the start, then tries the text and block writers on
// the values.
constexpr std::string_view Formats =
    "MLOGarithmic|PHASe|GDELay|SLINear|SLOGarithmic|SCOMplex|SMITh|SADMittance|PLINear|PLOGarithmic|POLar|"
    "MLINear|SWR|REAL|IMAGinary|UPHase";

// Compares bits, so 0.0 and -0.0 count as different and a lost sign on a zero is caught.
bool Identical(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// A plain decimal text ([sign] digits [. digits] [e [sign] digits], no blanks) with at most
// 19 digits from its first to its last non-zero one: from_chars reads the same number, which
// the parser keeps exactly unless it is so small that digits were rounded away.
bool PlainDecimal(std::string_view text, std::string& reference) {
  reference.clear();
  std::size_t i = 0;
  // from_chars takes no leading plus, so only a minus is copied: "+1.5" becomes "1.5".
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') reference += '-';
    ++i;
  }
  // Both are positions among the digits, the point not counted: "0.0120" gives first 2 and last 3.
  // npos means that no non-zero digit was seen.
  std::size_t first = std::string_view::npos;
  std::size_t last = 0;
  std::size_t digits = 0;
  std::size_t significant = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') {
        if (first == std::string_view::npos) first = significant;
        last = significant;
      }
      ++significant;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // A second point also stops here, and the exponent test below then refuses the text.
      break;
    }
    reference += c;
  }
  if (digits == 0) return false;
  // A distance of 19 means 20 digits from first to last, one more than the parser keeps. A text of
  // zeros alone passes.
  if (first != std::string_view::npos && last - first >= 19) return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    reference += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') reference += '-';
      ++i;
    }
    // The exponent needs one to six digits after its sign, so "1e" and "1e1234567" are both
    // refused.
    if (i == text.size() || text.size() - i > 6) return false;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      reference += text[i];
    }
  }
  return true;
}

void CheckNumber(const ScpiParam& p, std::string_view token, bool plainUnits) {
  FuzzCheck(p.Exponent <= ScpiMaxExponent, "exponent beyond 43");
  // Zero is exempt because 0 % 10 is 0 as well.
  FuzzCheck(p.Mantissa == 0 || p.Mantissa % 10 != 0, "trailing zeros left in the mantissa");
  // The bound, ten to the 19th, has 20 digits itself, but it ends in zeros and so fails the check
  // above.
  FuzzCheck(p.Mantissa <= 10000000000000000000ull, "more than 19 digits kept");
  double value = 0.0;
  FuzzCheck(ScpiParamToDouble(p, value) == 0, "a number does not convert");
  FuzzCheck(std::isfinite(value), "a parsed number is not finite");

  // The kept digits, read by the standard library.
  std::string kept = p.Negative() ? "-" : "";
  // Mantissa 15 with exponent -1 and a minus sign gives "-15e-1", which from_chars reads as -1.5.
  kept += std::to_string(p.Mantissa) + "e" + std::to_string(p.SignedExponent());
  double fromKept = 0.0;
  std::from_chars(kept.data(), kept.data() + kept.size(), fromKept);
  FuzzCheck(Identical(value, fromKept), "ScpiParamToDouble differs from from_chars on the kept digits");

  std::string reference;
  if (plainUnits && PlainDecimal(token, reference)) {
    double expected = 0.0;
    const auto result = std::from_chars(reference.data(), reference.data() + reference.size(), expected);
    // Results from_chars reports as out of range are skipped, and so are tiny ones, where the
    // parser may have rounded digits away. An exact zero is still compared, its sign included.
    if (result.ec == std::errc() && (std::fabs(expected) >= 1e-24 || expected == 0.0))
      FuzzCheck(Identical(value, expected), "ScpiParamToDouble differs from from_chars on the text");
  }

  std::uint32_t u = 0;
  const double magnitude = std::fabs(value);
  constexpr double two32 = 4294967296.0;
  // The sign is left out: the result is held against the magnitude. Exactly 2^32 is allowed in
  // both branches, because 4294967295.99999999 rounds up to it as a double while its whole part
  // still fits; the difference is then exactly 1.0.
  const int code = ScpiParamToUnsigned(p, u);
  if (code == 0) {
    FuzzCheck(magnitude <= two32 && static_cast<double>(u) <= magnitude && magnitude - u <= 1.0,
              "ScpiParamToUnsigned disagrees with the double");
  } else {
    FuzzCheck(code == 106 && magnitude >= two32, "ScpiParamToUnsigned refuses a value that fits");
  }
  std::int32_t s = 0;
  const int signedCode = ScpiParamToSigned(p, s);
  // The signed result must follow from the unsigned one, with the sign put back. The limit is
  // 2147483647 on both sides, so -2147483648 has to be refused with 106.
  FuzzCheck(signedCode == 0 ? (code == 0 && u <= 2147483647u && (p.Negative() ? s == -static_cast<std::int32_t>(u)
                                                                             : s == static_cast<std::int32_t>(u)))
                            : (signedCode == 106 && (code != 0 || u > 2147483647u)),
            "ScpiParamToSigned disagrees with the magnitude");
  double number = 0.0;
  FuzzCheck(ScpiParamToNumber(p, number) == 0 && !std::isnan(number), "ScpiParamToNumber fails on a number");

  char text[ScpiRealTextSize + 1];
  // The text has the same width for every value; the list length in CheckList is worked out from
  // that.
  FuzzCheck(WriteScpiReal(text, value) - text == static_cast<std::ptrdiff_t>(ScpiRealTextSize), "real text length");
}

// Element n found the slow way: n commas skipped from the start.
int SlowElement(std::string_view list, std::size_t n, ScpiParam& first, bool& range, ScpiParam& second) {
  // For n = 2 in "1,2,3" the search ends at position 4. After a trailing comma the position equals
  // the size, which substr accepts and returns as empty text.
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n; ++k) {
    pos = list.find(',', pos);
    if (pos == std::string_view::npos) return ScpiListEnd;
    ++pos;
  }
  std::size_t consumed = 0;
  range = false;
  if (ParseNumber(list.substr(pos), first, consumed) != 0) return ScpiDataTypeError;
  pos += consumed;
  // A colon with nothing after it starts no range. Without a range the second record is left
  // untouched, so callers must look at the flag first.
  if (pos + 1 < list.size() && list[pos] == ':') {
    range = true;
    if (ParseNumber(list.substr(pos + 1), second, consumed) != 0) return ScpiDataTypeError;
  }
  return 0;
}

// Returns a view of the same bytes, empty when the text is all blanks.
std::string_view TrimScpiBlanks(std::string_view text) {
  while (!text.empty() && IsScpiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsScpiBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares the parsed fields and not the doubles, so two spellings of one value with different
// mantissas would not match.
bool SameNumber(const ScpiParam& a, const ScpiParam& b) {
  return a.Mantissa == b.Mantissa && a.Exponent == b.Exponent && a.Flags == b.Flags;
}

void CheckList(const ScpiParam& p) {
  WalkScpiList(p, [&](std::size_t n, std::size_t commas, int code, const ScpiParam& first, bool range,
                      const ScpiParam& second) {
    // SlowElement starts from the beginning for every element, so its total work grows with the
    // square of the length. Longer lists still get the checks inside WalkScpiList.
    if (commas >= 200) return;
    ScpiParam slowFirst;
    ScpiParam slowSecond;
    bool slowRange = false;
    const int slow = SlowElement(p.Text, n, slowFirst, slowRange, slowSecond);
    FuzzCheck(code == slow, "the list cursor and the comma count disagree on a code");
    if (code == 0) {
      FuzzCheck(SameNumber(first, slowFirst) && range == slowRange && (!range || SameNumber(second, slowSecond)),
                "the list cursor and the comma count disagree on an element");
    }
  });

  std::vector<double> values;
  // A list that yields no numbers must leave the variant empty, not holding an array of length
  // zero.
  const std::size_t count = ScpiNumbersToDoubles(p, values);
  Variant variant;
  FuzzCheck(ScpiNumbersToVariant(p, variant) == count &&
                (count == 0 ? variant.isEmpty() : variant == Variant(values)),
            "the list's value differs from its numbers");
  FuzzCheck(count == values.size(), "the count of a list's numbers");
  if (count == 0) return;
  for (double v : values) FuzzCheck(std::isfinite(v), "a list number is not finite");

  std::string text;
  FormatRealValues(values, text);
  // Each value takes its fixed width plus a separator, less the one after the last. A count of
  // zero would wrap around here, hence the return above.
  FuzzCheck(text.size() == count * (ScpiRealTextSize + 1) - 1, "real list length");
  std::string integers;
  FormatIntegerValues(values, integers);

  std::vector<std::uint8_t> block(10 + 8 * count);
  const std::size_t n64 = BuildBinaryBlockOfValues(values, block, true, true);
  // The header is 8 bytes while the data length fits six digits and 10 bytes from there on: 3
  // values give 8 + 24 = 32, and 125000 values reach 1000000 data bytes and the longer header.
  FuzzCheck(n64 == (8 * count < 1000000 ? 8 : 10) + 8 * count, "REAL block length");
  const std::size_t n32 = BuildBinaryBlockOfValues(values, block, false, false);
  FuzzCheck(n32 == (4 * count < 1000000 ? 8 : 10) + 4 * count, "REAL32 block length");
  // With one byte too few the builder must return 0, not a shortened block.
  FuzzCheck(BuildBinaryBlockOfValues(values, std::span<std::uint8_t>(block.data(), n64 - 1), true, true) == 0,
            "a block larger than its room");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t pick = data[0];
  ScpiUnits units;
  units.Default = static_cast<ScpiUnitKind>(data[1] % 18);
  // Three bytes, lowest first, are cut to 18 bits, as many as the kinds the line above can pick.
  // The default unit is drawn separately and need not be among the accepted ones.
  units.Accepted = (std::uint32_t{data[2]} | std::uint32_t{data[3]} << 8 | std::uint32_t{data[4]} << 16) & 0x3FFFFu;
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);

  ScpiSlot slot;
  switch (pick % 6) {
    case 0: slot = ScpiNumericSlot(units); break;
    case 1: slot = ScpiBooleanSlot(); break;
    case 2: slot = ScpiChoiceSlot(Formats); break;
    case 3: slot = ScpiChoiceSlot("MINimum|MAXimum", units); break;
    case 4: slot = ScpiStringSlot(); break;
    default: slot = ScpiListSlot(); break;
  }
  // One to four slots of that type, a list only as the last.
  std::array<ScpiSlot, 4> slots{};
  // The quotient picks the count independently of the type: 9 gives type 3 and two slots, 23 gives
  // type 5 and four slots.
  const std::size_t count = 1 + (pick / 6) % 4;
  // For 23 that makes three numeric slots followed by the list.
  for (std::size_t k = 0; k < count; ++k) slots[k] = slot.Type == ScpiSlotType::List && k + 1 < count ? ScpiNumericSlot(units) : slot;

  std::array<ScpiParam, 4> params;
  std::array<std::uint32_t, 3> suffixes{1, 1, 1};
  int suffixIndex = 0;
  const int code = ParseParameters(slots, text, params, suffixes, suffixIndex);
  FuzzCheck(code == 0 || code == 101 || code == 102 || code == 104 || code == 106 || code == 107,
            "a parse code outside the table");
  // Refused text is a normal result as long as the code is a known one; the records are read only
  // after code 0.
  if (code != 0) return 0;
  const bool plainUnits = units.Power == 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ScpiParam& p = params[k];
    switch (p.Kind) {
      case ScpiParamKind::Numeric:
        // The token is not kept; a whole-text check applies to a single slot only.
        CheckNumber(p, count == 1 ? TrimScpiBlanks(text) : std::string_view{}, plainUnits && count == 1);
        break;
      case ScpiParamKind::Choice: {
        double v = 0.0;
        FuzzCheck(ScpiParamToNumber(p, v) == 0 && std::fabs(v) == 1e100, "a choice is no MIN or MAX");
        // Sixteen is the number of items in Formats, the longer of the two choice lists. The
        // record's text is the slot's whole list, not the word that was sent.
        FuzzCheck(p.Item < 16 && p.Text == slot.Choices, "a choice item out of its list");
        break;
      }
      case ScpiParamKind::String:
        FuzzCheck(p.Text.find('\0') == std::string_view::npos, "a string holds a NUL");
        // The text is a view into the input and not a copy, so the record is usable only while the
        // input lives.
        FuzzCheck(p.Text.data() >= text.data() && p.Text.data() + p.Text.size() <= text.data() + text.size(),
                  "a string outside the message");
        break;
      case ScpiParamKind::List:
        CheckList(p);
        break;
      case ScpiParamKind::Boolean:
        break;
      default:
        FuzzCheck(false, "a slot parsed into no kind");
    }
  }
  return 0;
}
