// Parameter parsing: numbers with units, booleans, choices, strings and lists, token cutting
// and what hostile input does.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ScpiParameters.h"
#include "tests/bridge/ScpiTestSupport.h"

namespace {

using enum ScpiUnitKind;

// Checks how one parameter text, or a comma-separated row of them, turns into typed parameters or
// an error code. The slots defined first say what a position accepts, and most tests walk a table
// of texts through ParseOne, compare the code and look at the parameter only when the code is 0.
// The later tests call ParseParameters directly to see how a text is divided among several slots,
// and then feed very long or malformed texts.
constexpr ScpiSlot Plain = ScpiNumericSlot();
constexpr ScpiSlot InHertz = ScpiNumericSlot(InUnit(Hertz));
constexpr ScpiSlot InSeconds = ScpiNumericSlot(InUnit(Second));
constexpr ScpiSlot InOhms = ScpiNumericSlot(InUnit(Ohm));
constexpr ScpiSlot InWatts = ScpiNumericSlot(InUnit(Watt));
constexpr ScpiSlot Boolean = ScpiBooleanSlot();
// A choice is reported by its position in this list, counted from 0, so the order matters to the
// expected items below: MLOG is 0 and UPHase is 15.
constexpr ScpiSlot Formats = ScpiChoiceSlot(
    "MLOGarithmic|PHASe|GDELay|SLINear|SLOGarithmic|SCOMplex|SMITh|SADMittance|PLINear|PLOGarithmic|POLar|"
    "MLINear|SWR|REAL|IMAGinary|UPHase");
// The unit makes this slot take a number as well when the text is neither of the two words.
constexpr ScpiSlot MinMaxHertz = ScpiChoiceSlot("MINimum|MAXimum", InUnit(Hertz));
constexpr ScpiSlot String = ScpiStringSlot();
constexpr ScpiSlot List = ScpiListSlot();

// An accepted number stands for Mantissa times 10 to the Exponent, negated when Negative is set.
// In rows with a code other than 0 the last four fields are fillers.
struct NumberRow {
  std::string_view Text;
  ScpiSlot Slot;
  int Code;
  std::uint64_t Mantissa;
  int Exponent;
  bool Negative;
  ScpiUnitKind Unit;
};

// The power of the suffix is added to the exponent left by the decimal point: 1.5GHZ is 15 with
// -1, and giga adds 9, giving 8. Trailing zeros move into the exponent, so 10MS is 1 with -2. M is
// mega before HZ and OHM but milli before S and W, where MA spells mega. The exponent may reach
// 43, tested after the zeros have moved: 10E42 passes as 1 with 43, while 100E42 gives 106.
TEST(ScpiParameters, NumbersKeepTheirDigitsUnitsAndCodes) {
  const NumberRow rows[] = {
      {"1.5GHZ", InHertz, 0, 15, 8, false, Hertz},
      {"1.5 GHz", InHertz, 0, 15, 8, false, Hertz},
      {"1.5 G H Z", InHertz, 0, 15, 8, false, Hertz},
      {"2.5 GHZ", InHertz, 0, 25, 8, false, Hertz},
      {"1MHZ", InHertz, 0, 1, 6, false, Hertz},
      {"1MAHZ", InHertz, 0, 1, 6, false, Hertz},
      {"10MS", InSeconds, 0, 1, -2, false, Second},
      {"7PS", InSeconds, 0, 7, -12, false, Second},
      {"1MOHM", InOhms, 0, 1, 6, false, Ohm},
      {"3MAW", InWatts, 0, 3, 6, false, Watt},
      {"3MW", InWatts, 0, 3, -3, false, Watt},
      {"5", InHertz, 0, 5, 0, false, Hertz},
      {"5KHZ", InSeconds, 107, 0, 0, false, None},
      {"5XYZ", InHertz, 107, 0, 0, false, None},
      {"5 HZ", Plain, 107, 0, 0, false, None},
      {"-.5", Plain, 0, 5, -1, true, None},
      {".", Plain, 104, 0, 0, false, None},
      {"-", Plain, 104, 0, 0, false, None},
      {"1.", Plain, 0, 1, 0, false, None},
      {"1 E 3", Plain, 0, 1, 3, false, None},
      {"1. E3", Plain, 107, 0, 0, false, None},  // a blank after a bare point ends the number
      {"1E- 3", Plain, 104, 0, 0, false, None},
      {"1E", Plain, 104, 0, 0, false, None},
      {"E3", Plain, 104, 0, 0, false, None},
      {"#H1F", Plain, 0, 31, 0, false, None},
      {"#h1f", Plain, 0, 31, 0, false, None},
      {"#B101", Plain, 0, 5, 0, false, None},
      {"#Q17", Plain, 0, 15, 0, false, None},
      {"#HG", Plain, 104, 0, 0, false, None},
      {"-#H10", Plain, 104, 0, 0, false, None},
      {"#HFFFFFFFF", Plain, 0, 0xFFFFFFFF, 0, false, None},
      {"#H100000000", Plain, 106, 0, 0, false, None},
      // Kept whole: a 64-bit mantissa holds 19 significant digits.
      {"12345678901", Plain, 0, 12345678901, 0, false, None},
      {"4300000001", InHertz, 0, 4300000001, 0, false, Hertz},
      {"0.12345678901234", Plain, 0, 12345678901234, -14, false, None},
      {"1E44", Plain, 106, 0, 0, false, None},
      {"1E-44", Plain, 0, 0, 0, false, None},
      {"100E42", Plain, 106, 0, 0, false, None},
      {"10E42", Plain, 0, 1, 43, false, None},
      {"0E99", Plain, 106, 0, 0, false, None},
      {"0E-99", Plain, 0, 0, 0, false, None},
      {"1E2147483647", Plain, 106, 0, 0, false, None},
      {"1E2147483648", Plain, 106, 0, 0, false, None},
      {"1E000000000000000000000000000001", Plain, 0, 1, 1, false, None},
      // Below the smallest exponent the low digits are rounded away, not the whole value.
      {"12345E-47", Plain, 0, 1, -43, false, None},
      {"16E-44", Plain, 0, 2, -43, false, None},
      {"16E-45", Plain, 0, 0, 0, false, None},
      {"4E-44", Plain, 0, 0, 0, false, None},
      {"6E-44", Plain, 0, 1, -43, false, None},
      {"5E-30FS", InSeconds, 0, 0, 0, false, Second},
      {"1E30FS", InSeconds, 0, 1, 15, false, Second},
      {"+0.000", Plain, 0, 0, -3, false, None},
      {"  42  ", Plain, 0, 42, 0, false, None},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, row.Slot);
    ASSERT_EQ(parsed.Code, row.Code);
    // A refused text has no expected parameter, so only its code counts.
    if (row.Code != 0) continue;
    EXPECT_EQ(parsed.Param.Kind, ScpiParamKind::Numeric);
    EXPECT_EQ(parsed.Param.Mantissa, row.Mantissa);
    EXPECT_EQ(parsed.Param.SignedExponent(), row.Exponent);
    EXPECT_EQ(parsed.Param.Negative(), row.Negative);
    EXPECT_EQ(parsed.Param.Unit, row.Unit);
  }
}

// The first 19 significant digits are kept and the dropped rest decides the rounding. In
// 12345678901234567896 the dropped 6 turns the kept ...789 into ...790, whose zero then moves into
// the exponent, leaving 123456789012345679 with 2. A 5 is a tie only if nothing but zeros follows
// it, which is why a single 1 far behind the 5 still rounds an even digit up.
TEST(ScpiParameters, DigitsBeyondNineteenAreRoundedToNearestTiesToEven) {
  const NumberRow rows[] = {
      {"12345678901234567890", Plain, 0, 1234567890123456789, 1, false, None},
      {"12345678901234567894", Plain, 0, 1234567890123456789, 1, false, None},
      {"12345678901234567896", Plain, 0, 123456789012345679, 2, false, None},
      {"12345678901234567895", Plain, 0, 123456789012345679, 2, false, None},  // odd: up
      {"12345678901234567885", Plain, 0, 1234567890123456788, 1, false, None},  // even: stays
      {"123456789012345678850000000000000000001", Plain, 0, 1234567890123456789, 20, false, None},
      {"99999999999999999995", Plain, 0, 1, 20, false, None},  // the carry reaches the exponent
      {"-0.000000123456789012345678951", Plain, 0, 123456789012345679, -24, true, None},
      {"1234567890123456789.5", Plain, 0, 123456789012345679, 1, false, None},
      {"1234567890123456788.5", Plain, 0, 1234567890123456788, 0, false, None},
      {"1234567890123456788.50001", Plain, 0, 1234567890123456789, 0, false, None},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, row.Slot);
    ASSERT_EQ(parsed.Code, row.Code);
    EXPECT_EQ(parsed.Param.Mantissa, row.Mantissa);
    EXPECT_EQ(parsed.Param.SignedExponent(), row.Exponent);
    EXPECT_EQ(parsed.Param.Negative(), row.Negative);
  }
}

// Every suffix of the unit table in mixed case with blanks inside gives its kind and power
// in a slot of its kind, and 107 in a slot of any other.
TEST(ScpiParameters, EverySuffixInMixedCaseWithBlanks) {
  // The literal count makes an added or dropped row show, since the loop alone would pass over a
  // shorter table just as well.
  ASSERT_EQ(ScpiUnitTable.size(), 72u);
  for (std::size_t r = 0; r < ScpiUnitTable.size(); ++r) {
    const ScpiUnitRow& row = ScpiUnitTable[r];
    // The mantissa 2 has no trailing zero to move, so the parsed exponent is exactly the power of
    // the row.
    std::string text = "2 ";
    for (std::size_t i = 0; i < row.Suffix.size(); ++i) {
      const char c = row.Suffix[i];
      // Adding the row number swaps the pattern from row to row, so both upper and lower case get
      // to stand first. The arithmetic relies on suffixes made of capital letters only.
      text += (i + r) % 2 ? static_cast<char>(c - 'A' + 'a') : c;
      // A tab follows the first, third and fifth letter and so on, so a suffix with an odd number
      // of letters also ends in a blank.
      if (i % 2 == 0) text += '\t';
    }
    SCOPED_TRACE(text);
    const OneParameter parsed = ParseOne(text, ScpiNumericSlot(InUnit(row.Kind)));
    ASSERT_EQ(parsed.Code, 0);
    EXPECT_EQ(parsed.Param.Unit, row.Kind);
    EXPECT_EQ(parsed.Param.Mantissa, 2u);
    EXPECT_EQ(parsed.Param.SignedExponent(), row.Power);
    // A known suffix of the wrong kind must fail with the same code as an unknown one, not be
    // converted or taken as a bare number.
    for (int other = 1; other <= 17; ++other) {
      const auto kind = static_cast<ScpiUnitKind>(other);
      if (kind == row.Kind) continue;
      EXPECT_EQ(ParseOne(text, ScpiNumericSlot(InUnit(kind))).Code, 107) << other;
    }
    EXPECT_EQ(ParseOne(text, Plain).Code, 107);
    // Accepted besides another default kind.
    const ScpiUnits also{None, ScpiUnitMask({row.Kind}), 0};
    EXPECT_EQ(ParseOne(text, ScpiNumericSlot(also)).Code, 0);
  }
  // Milli and mega as the rows give them.
  const OneParameter ma = ParseOne("1MA", ScpiNumericSlot(InUnit(Ampere)));
  // Here MA is milli with the unit A, although the same two letters mean mega in MAHZ and MAW.
  EXPECT_EQ(ma.Param.SignedExponent(), -3);
  const OneParameter mr = ParseOne("1MR", ScpiNumericSlot(InUnit(Ohm)));
  EXPECT_EQ(mr.Param.SignedExponent(), 6);
}

// Rounding comes first and any result other than zero is on: -0.5 becomes -1 and counts as on,
// -0.4 becomes 0 and is off. A unit or an exponent out of range gives 104 here, not the 107 or 106
// of a numeric slot.
TEST(ScpiParameters, ABooleanIsOnOffOrANumberRoundedHalfAwayFromZero) {
  const struct {
    std::string_view Text;
    int Code;
    bool On;
  } rows[] = {
      {"ON", 0, true},     {"on", 0, true},   {"OFF", 0, false},  {"oFf", 0, false}, {"1", 0, true},
      {"0", 0, false},     {"0.4", 0, false}, {"0.5", 0, true},   {"-0.5", 0, true}, {"-0.4", 0, false},
      {"YES", 104, false}, {"ONN", 104, false}, {"1HZ", 104, false}, {"1E99", 104, false}, {"#H0", 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, Boolean);
    ASSERT_EQ(parsed.Code, row.Code);
    if (row.Code == 0) {
      EXPECT_EQ(parsed.Param.Kind, ScpiParamKind::Boolean);
      EXPECT_EQ(parsed.Param.On, row.On);
    }
  }
}

// Only the short form in capitals or the full word matches, in either case of letters, so MLOGA
// and ML fail between and below the two. REAL32 must not stop at the item REAL that precedes it.
// In a slot with a fallback, the code for a bad number comes from the number rules, as 107 for 1 S
// shows.
TEST(ScpiParameters, AChoiceTakesAWholeItemInShortOrLongFormOrItsFallback) {
  const struct {
    std::string_view Text;
    ScpiSlot Slot;
    int Code;
    ScpiParamKind Kind;
    int Item;
  } rows[] = {
      {"mlog", Formats, 0, ScpiParamKind::Choice, 0},
      {"MLOGARITHMIC", Formats, 0, ScpiParamKind::Choice, 0},
      {"MLOG", Formats, 0, ScpiParamKind::Choice, 0},
      {"MLOGA", Formats, 104, ScpiParamKind::None, 0},
      {"ML", Formats, 104, ScpiParamKind::None, 0},
      {"uph", Formats, 0, ScpiParamKind::Choice, 15},
      {"Imaginary", Formats, 0, ScpiParamKind::Choice, 14},
      {"MIN", MinMaxHertz, 0, ScpiParamKind::Choice, 0},
      {"maximum", MinMaxHertz, 0, ScpiParamKind::Choice, 1},
      {"1E9", MinMaxHertz, 0, ScpiParamKind::Numeric, 0},
      {"1 S", MinMaxHertz, 107, ScpiParamKind::None, 0},
      {"MINI", MinMaxHertz, 104, ScpiParamKind::None, 0},
      {"REAL32", ScpiChoiceSlot("ASCii|REAL|REAL32"), 0, ScpiParamKind::Choice, 2},
      {"real", ScpiChoiceSlot("ASCii|REAL|REAL32"), 0, ScpiParamKind::Choice, 1},
      // Letters from 0x80 up are not folded, whatever the locale.
      {"\xE0", ScpiChoiceSlot("\xC0|B"), 104, ScpiParamKind::None, 0},
      {"\xC0", ScpiChoiceSlot("\xC0|B"), 0, ScpiParamKind::Choice, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, row.Slot);
    ASSERT_EQ(parsed.Code, row.Code);
    if (row.Code != 0) continue;
    EXPECT_EQ(parsed.Param.Kind, row.Kind);
    if (row.Kind == ScpiParamKind::Choice) {
      EXPECT_EQ(parsed.Param.Item, row.Item);
      // Text holds the whole list of the slot and not the word received, so Item can be looked up
      // in it later.
      EXPECT_EQ(parsed.Param.Text, row.Slot.Choices);
    }
  }
}

// The parameter is the raw inside of the outer quotes, with doubled quotes left doubled. An odd
// number of quotes leaves the token open and gives 101. With an even number the token is cut
// whole, and a lone quote or a character after the closing one then gives 104.
TEST(ScpiParameters, AStringKeepsItsDoubledQuotesAndRefusesLoneOnes) {
  const struct {
    std::string_view Text;
    int Code;
    std::string_view Inside;
    char Quote;
  } rows[] = {
      {"'it''s'", 0, "it''s", '\''},
      {"\"a;b\"", 0, "a;b", '"'},
      {"\"say 'x'\"", 0, "say 'x'", '"'},
      {"''", 0, "", '\''},
      {"'abc", 101, "", 0},
      {"'", 101, "", 0},
      {"abc", 104, "", 0},
      {"'a'b'", 101, "", 0},  // the cut already finds the last quote open
      {"'a'b''", 104, "", 0},
      {"'a'x", 104, "", 0},
      {std::string_view("'a\0b'", 5), 104, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, String);
    ASSERT_EQ(parsed.Code, row.Code);
    if (row.Code != 0) continue;
    EXPECT_EQ(parsed.Param.Kind, ScpiParamKind::String);
    EXPECT_EQ(parsed.Param.Text, row.Inside);
    // A reader of Text needs the quote character to know which doubled pairs stand for one.
    EXPECT_EQ(parsed.Param.Quote, row.Quote);
  }
}

// The entries are checked but handed on as text, with one outer pair of parentheses and the outer
// blanks removed. An entry is a number or two numbers joined by one colon, without units. Wrong
// entries give 104, including a number out of range, while unbalanced brackets give 102.
TEST(ScpiParameters, AListIsItsParenthesesOrTheRestOfTheText) {
  const struct {
    std::string_view Text;
    int Code;
    std::string_view List;
  } rows[] = {
      {"(1,2,3)", 0, "1,2,3"},  {" 1,2,3 ", 0, "1,2,3"}, {"1:2,3", 0, "1:2,3"}, {"5", 0, "5"},
      {"(5)", 0, "5"},          {"-1.5E3, #H10", 0, "-1.5E3, #H10"},
      {"1,,2", 104, ""},        {"1,2,", 104, ""},       {"1::2", 104, ""},      {"1:2:3", 104, ""},
      {"1:", 104, ""},          {"(1,2", 102, ""},       {"1)", 102, ""},        {"()", 104, ""},
      {"1HZ,2", 104, ""},       {"1E99", 104, ""},       {"'1'", 104, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Text));
    const OneParameter parsed = ParseOne(row.Text, List);
    ASSERT_EQ(parsed.Code, row.Code);
    if (row.Code != 0) continue;
    EXPECT_EQ(parsed.Param.Kind, ScpiParamKind::List);
    EXPECT_EQ(parsed.Param.Text, row.List);
  }
}

// Several slots: tokens end at commas outside quotes and brackets, blanks around them go,
// an empty token is 104 whatever the slot, and the first failing slot decides.
TEST(ScpiParameters, TokensAreCutAtCommasOutsideQuotesAndBrackets) {
  const std::array<ScpiSlot, 4> coefficient{ScpiChoiceSlot("ER|ED|ES|ET|EX|EL"), Plain, Plain, List};
  std::array<ScpiParam, 4> params{};
  std::array<std::uint32_t, 3> suffixes{1, 1, 1};
  int k = 0;
  // The list slot comes last and takes the rest with its commas, so six comma-separated pieces
  // fill four slots.
  ASSERT_EQ(ParseParameters(coefficient, "  ES , 1,2 , 0.5,-0.25,1E-3", params, suffixes, k), 0);
  EXPECT_EQ(params[0].Item, 2);
  EXPECT_EQ(params[1].Mantissa, 1u);
  EXPECT_EQ(params[2].Mantissa, 2u);
  EXPECT_EQ(params[3].Kind, ScpiParamKind::List);
  EXPECT_EQ(params[3].Text, "0.5,-0.25,1E-3");

  const std::array<ScpiSlot, 2> names{String, String};
  ASSERT_EQ(ParseParameters(names, " 'a,b' , \"c'd\"", params, suffixes, k), 0);
  EXPECT_EQ(params[0].Text, "a,b");
  EXPECT_EQ(params[1].Text, "c'd");
  // This place held the number 2 from the call before, so a caller can reuse the array without
  // seeing old parameters.
  EXPECT_EQ(params[2].Kind, ScpiParamKind::None);  // cleared

  const std::array<ScpiSlot, 2> two{Plain, Plain};
  // The comma promises another token, so the empty end counts as a bad second parameter and not as
  // a missing one.
  EXPECT_EQ(ParseParameters(two, "1,", params, suffixes, k), 104);
  EXPECT_EQ(ParseParameters(two, " ,1", params, suffixes, k), 104);
  EXPECT_EQ(ParseParameters(two, "1,'x", params, suffixes, k), 101);
  EXPECT_EQ(ParseParameters(two, "1,(x", params, suffixes, k), 102);
  EXPECT_EQ(ParseParameters(two, "(1,2),3", params, suffixes, k), 104);  // the bracket is one token
  // Tokens are cut and judged one after the other: the 104 for x is returned before the open quote
  // behind it could give 101.
  EXPECT_EQ(ParseParameters(two, "x,'y", params, suffixes, k), 104);     // the first slot fails first
  // A default slot asks for nothing, and text standing there still gives 0.
  const std::array<ScpiSlot, 1> none{ScpiSlot{}};
  EXPECT_EQ(ParseParameters(none, "anything", params, suffixes, k), 0);
}

// Hostile bytes give the Part's codes in linear time, without reading past the text.
TEST(ScpiParameters, HostileInputGivesItsCode) {
  const std::string megaDigits(1 << 20, '7');
  const OneParameter big = ParseOne(megaDigits, Plain);
  EXPECT_EQ(big.Code, 106);  // 10^(2^20) is beyond the largest exponent
  // The same digits behind a point stay in range: 19 sevens are kept and the next 7 rounds the
  // last one up to 8, with exponent -19.
  const OneParameter small = ParseOne("0." + megaDigits, Plain);
  ASSERT_EQ(small.Code, 0);
  EXPECT_EQ(small.Param.Mantissa, 7777777777777777778u);
  EXPECT_EQ(small.Param.SignedExponent(), -19);
  // Leading zeros are not significant digits, but they still lower the exponent, so the final 1
  // lies far below 10^-43 and rounds to 0.
  EXPECT_EQ(ParseOne("0." + std::string(1 << 20, '0') + "1", Plain).Param.Mantissa, 0u);

  EXPECT_EQ(ParseOne("1E" + std::string(30, '9'), Plain).Code, 106);
  EXPECT_EQ(ParseOne("#H123456789", Plain).Code, 106);
  // Thirty-three binary ones need one bit more than the 32 that a based number may have.
  EXPECT_EQ(ParseOne("#B" + std::string(33, '1'), Plain).Code, 106);
  // Only the outer pair is taken off, and the bracket left inside is no number. The depth would
  // also show a parser that recurses once per bracket.
  EXPECT_EQ(ParseOne(std::string(100000, '(') + "1" + std::string(100000, ')'), List).Code, 104);
  EXPECT_EQ(ParseOne(std::string(100000, '(') + "1", List).Code, 102);
  EXPECT_EQ(ParseOne("'" + std::string(100000, ','), String).Code, 101);
  // The explicit length keeps the NUL in the text. Behind a digit it is read as an unknown suffix,
  // and alone it is no number at all.
  EXPECT_EQ(ParseOne(std::string_view("1\0", 2), Plain).Code, 107);
  EXPECT_EQ(ParseOne(std::string_view("\0", 1), Plain).Code, 104);
  EXPECT_EQ(ParseOne("\x80\xFF", Plain).Code, 104);
  EXPECT_EQ(ParseOne("1 " + std::string(1 << 20, ' ') + "HZ", InHertz).Code, 0);
  // The text starts with the valid suffix HZ, but a suffix has to match as a whole.
  EXPECT_EQ(ParseOne("1 HZ" + std::string(1 << 20, 'Z'), InHertz).Code, 107);
  std::string list;
  for (int i = 0; i < 100000; ++i) list += "1.5,";
  list += "2";
  EXPECT_EQ(ParseOne(list, List).Code, 0);
}

}  // namespace
