/*
 * Checks the number texts, key handling and size arithmetic of the in-place editor as plain
 * functions, with no window. Formatting, reading back and the meaning of a typed key share one set
 * of prefixes, so several tests look at the same letters from different sides. The language of the
 * prefixes is the global InplacedUsedEnglish and the decimal mark may hang on the process locale,
 * so both are changed through guard objects that put the old state back when a test leaves its
 * scope.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <string>

#include "controls/model/Inplaced.h"

namespace {

// Sets the interface language of the prefixes for one test and restores it.
class TLanguage {
 public:
  // The old flag is saved in the initializer list, before the body overwrites it.
  explicit TLanguage(bool english) : Saved(InplacedUsedEnglish) { InplacedUsedEnglish = english; }
  ~TLanguage() { InplacedUsedEnglish = Saved; }

 private:
  bool Saved;
};

// The process locale for one test, when the machine has it.
class TLocale {
 public:
  // With a null name setlocale only queries, and the text it returns may be overwritten by the
  // next call, so it is copied into a string before the locale changes.
  explicit TLocale(const char* name) : Saved(std::setlocale(LC_ALL, nullptr)) {
    // An unknown name returns null and leaves the locale as it was.
    Active = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~TLocale() { std::setlocale(LC_ALL, Saved.c_str()); }
  bool Active = false;

 private:
  std::string Saved;
};

TEST(StrMult, EnglishTexts) {
  TLanguage english(true);
  struct TCase {
    double X;
    const char* Text;
  };
  // The prefix milli starts somewhere between 0.25, which stays plain, and 0.099, which becomes
  // 99m. Below 1e-18 the text is a bare 0 without a sign, and 2e21 is already written with an
  // exponent.
  for (const TCase& c : {TCase{47000, "47k"}, {0.25, "0.25"}, {0.099, "99m"}, {-3.3e-9, "-3.3n"}, {5e-19, "0"},
                         {7.5e21, "7.5E+21"}, {1500, "1.5k"}, {0.5, "0.5"}, {0.05, "50m"}, {-2.5e-6, "-2.5~"},
                         {0, "0"}, {-0.0, "0"}, {1e-18, "1a"}, {2e21, "2E+21"}, {-1e-19, "0"}, {999, "999"}}) {
    EXPECT_EQ(StrMult13(c.X), c.Text) << c.X;
  }
  // 1.23456789012345 k keeps 13 significant digits here and 11 in StrMult on the next line.
  EXPECT_EQ(StrMult13(1234.56789012345), "1.234567890123k");
  EXPECT_EQ(StrMult(1234.56789012345), "1.2345678901k");
  // The separator stays even when no prefix follows it, an underscore here and a space in
  // Str__Mult.
  EXPECT_EQ(Str_Mult(47), "47_");
  EXPECT_EQ(Str_Mult(2.2e6), "2.2_M");
  EXPECT_EQ(Str_Mult(123), "123_");
  EXPECT_EQ(Str__Mult(4.7e-9), "4.7 n");
  EXPECT_EQ(Str__Mult(12), "12 ");
  EXPECT_EQ(Str__Mult(2000), "2 k");
}

TEST(StrMult, RussianUsesCyrillicLettersButLatinMilliKiloAndMicro) {
  TLanguage russian(false);
  // This М is the Cyrillic letter; it looks like the Latin M of the English test but is another
  // character.
  EXPECT_EQ(StrMult13(2.2e6), "2.2М");
  EXPECT_EQ(StrMult13(4.7e-12), "4.7п");
  EXPECT_EQ(StrMult13(3000), "3k");
  EXPECT_EQ(StrMult13(3e9), "3Г");
  EXPECT_EQ(StrMult13(0.003), "3m");
  EXPECT_EQ(StrMult13(5e-6), "5~");
  EXPECT_EQ(Str_Mult(2.2e6), "2.2_М");
}

TEST(StrMult, NonFiniteValuesGiveTheSafeTextAtOnce) {
  TLanguage english(true);
  // The separators of Str_Mult and Str__Mult must not follow these texts, and a NaN loses its
  // sign.
  for (auto* format : {&StrMult13, &StrMult, &Str_Mult, &Str__Mult}) {
    EXPECT_EQ(format(INFINITY), "INF");
    EXPECT_EQ(format(-INFINITY), "-INF");
    EXPECT_EQ(format(NAN), "NAN");
    EXPECT_EQ(format(-NAN), "NAN");
  }
  EXPECT_TRUE(StrMultParts(INFINITY, 13).Letter.empty());
}

TEST(DecodeString, ReadsPrefixesAndEitherDecimalMark) {
  struct TCase {
    const char* Text;
    bool BigValue;
    double Value;
  };
  // The marks / and * change direction with BigValue: 2/ is 2000 or 0.002. Case tells М (1e6) from
  // м (1e-3), and an E is a prefix at the end of the text but an exponent when digits follow.
  const TCase cases[] = {
      {"4.7k", false, 4700},  {"22,5m", false, 0.0225}, {"3М", false, 3e6},    {"3м", false, 0.003},
      {"5µ", false, 5e-6},    {" 12 ", false, 12},      {"2/", true, 2000},    {"2/", false, 0.002},
      {"3E", false, 3e18},    {"-1.5E3", false, -1500}, {"1.5k", false, 1500}, {"2,5~", false, 2.5e-6},
      {"10", false, 10},      {"5*", true, 5e6},        {"5*", false, 5e-6},   {"7+", true, 7e9},
      {"1M", false, 1e6},     {"1m", false, 1e-3},      {"1P", false, 1e15},   {"1p", false, 1e-12},
      {"1П", false, 1e15},    {"1п", false, 1e-12},     {"2Э", false, 2e18},   {"12 k", false, 12000},
      {"2.2М", false, 2.2e6}, {"1e5", false, 1e5},
  };
  // The Russian locale has a decimal comma, so reading that followed the process locale would fail
  // for one of the two marks.
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    TLocale active(locale);
    if (!active.Active) {
      ADD_FAILURE() << "locale " << locale << " is missing";
      continue;
    }
    for (const TCase& c : cases) {
      // No case expects -1, so a value that was never written shows up.
      double value = -1;
      EXPECT_TRUE(DecodeString(c.Text, c.BigValue, value)) << c.Text << " in " << locale;
      EXPECT_DOUBLE_EQ(value, c.Value) << c.Text << " in " << locale;
    }
  }
}

TEST(DecodeString, RejectsWhatIsNoFiniteNumber) {
  TLocale russian("ru_RU.UTF-8");
  // 1e400 is too large for a double, and 1e300E becomes too large once 1e300 is multiplied by
  // 1e18. The mu here is the Greek letter U+03BC, not the micro sign U+00B5 that is accepted
  // above.
  for (const char* text : {"1.2.3", "nan", "NAN", "inf", "INF", "0x10", "1e400", "", "k", "M", "  ", "5μ", "1 2",
                           "--1", "1e300E", "12x", "абв"}) {
    // A refused text must leave the caller's value untouched.
    double value = 42;
    EXPECT_FALSE(DecodeString(text, false, value)) << text;
    EXPECT_EQ(value, 42) << text;
  }
}

TEST(DecodeString, ReadsBackEveryFormattedValue) {
  std::mt19937_64 random(20261213);
  // The range runs from just above the limit for 0 to beyond the largest prefix, so the exponent
  // form is read back too.
  std::uniform_real_distribution<double> exponent(-17, 24);
  for (bool english : {true, false}) {
    TLanguage language(english);
    for (int i = 0; i < 4000; ++i) {
      const double x = std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
      const std::string text = StrMult13(x);
      double back = 0;
      ASSERT_TRUE(DecodeString(text, false, back)) << text;
      // Rounding to 13 significant digits is off by at most 5e-13 of the value, half of this
      // tolerance.
      EXPECT_NEAR(back, x, std::abs(x) * 1e-12) << text;
    }
  }
}

TEST(PrefixFactor, OtherCharactersAreNoPrefix) {
  // A factor of 1 is the answer for no prefix, so multiplying by it changes nothing.
  for (char32_t ch : {U'0', U'x', U'\u03BC', U'-', U'.', U' ', U'Ж', U'b', U'z'}) EXPECT_EQ(PrefixFactor(ch, false), 1);
  EXPECT_EQ(PrefixFactor(U'\u00B5', true), 1e-6);
  EXPECT_EQ(PrefixFactor(U'M', false), 1e6);
  EXPECT_EQ(PrefixFactor(U'm', true), 1e-3);
}

// The editor's text with the caret at the end unless stated.
struct TKeyCase {
  std::u32string Text;
  // Start and caret are separate: with nothing selected, start 0 and caret 1, a comma turns 12
  // into 1.2, so the caret decides where it goes.
  int SelStart, SelLength, Caret;
  char32_t Ch;
  TKeyAction Action;
  std::u32string After;
  int CaretAfter;
};

TEST(NumericKey, SignPointAndOtherCharacters) {
  // A comma is entered as a point, and a second one is ignored. A minus toggles the sign and moves
  // the caret with the text, though not below 0, unless the whole text is selected, which it
  // replaces. Positions past the end count as the end: 9 in a one-character text acts as 1.
  const TKeyCase cases[] = {
      {U"3.3", 3, 0, 3, U',', TKeyAction::Drop, U"3.3", 3},
      {U"12", 1, 1, 2, U'.', TKeyAction::Drop, U"1.", 2},
      {U"12", 0, 0, 1, U',', TKeyAction::Drop, U"1.2", 2},
      {U"-7", 2, 0, 2, U'-', TKeyAction::Drop, U"7", 1},
      {U"-12", 3, 0, 3, U'-', TKeyAction::Drop, U"12", 2},
      {U"12", 2, 0, 2, U'-', TKeyAction::Drop, U"-12", 3},
      {U"12", 0, 0, 0, U'-', TKeyAction::Drop, U"-12", 1},
      {U"-12", 0, 3, 3, U'-', TKeyAction::Drop, U"-", 1},
      {U"-5", 0, 0, 0, U'-', TKeyAction::Drop, U"5", 0},
      {U"", 0, 0, 0, U'.', TKeyAction::Drop, U".", 1},
      {U"7", 1, 0, 1, U'x', TKeyAction::Drop, U"7", 1},
      {U"7", 1, 0, 1, U'\u03BC', TKeyAction::Drop, U"7", 1},
      {U"7", 1, 0, 1, U'Ж', TKeyAction::Drop, U"7", 1},
      {U"7", 1, 0, 1, U'5', TKeyAction::Pass, U"", 0},
      {U"7", 1, 0, 1, U'\b', TKeyAction::Pass, U"", 0},
      {U"7", 1, 0, 1, U'G', TKeyAction::Commit, U"7", 1},
      {U"7", 9, 9, 9, U'-', TKeyAction::Drop, U"-7", 2},
  };
  for (const TKeyCase& c : cases) {
    const TKeyResult r = NumericKey(c.Text, c.SelStart, c.SelLength, c.Caret, c.Ch, false);
    const std::string label = std::string(c.Text.begin(), c.Text.end()) + " key " + std::to_string(c.Ch);
    EXPECT_EQ(r.Action, c.Action) << label;
    // For Pass and Commit the text and caret of the row are not compared.
    if (r.Action == TKeyAction::Drop) {
      EXPECT_TRUE(r.Text == c.After) << label;
      EXPECT_EQ(r.Caret, c.CaretAfter) << label;
    }
  }
  EXPECT_EQ(NumericKey(U"5", 1, 0, 1, U'*', true).Factor, 1e6);
  EXPECT_EQ(NumericKey(U"5", 1, 0, 1, U'*', false).Factor, 1e-6);
  EXPECT_EQ(NumericKey(U"1", 1, 0, 1, U'e', false).Factor, 1e18);
}

TEST(RepeatTickRate, TenfoldFromTheSixteenthTickAndRestartedOffTheButton) {
  int count = 0;
  std::vector<int> rates;
  // Fifteen ticks pass at the plain rate before the tenfold one; count carries the state between
  // calls.
  for (int i = 0; i < 17; ++i) rates.push_back(RepeatTickRate(true, -1, count));
  EXPECT_EQ(rates, (std::vector<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -10, -10}));
  EXPECT_EQ(RepeatTickRate(false, -1, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RepeatTickRate(true, 0, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RepeatTickRate(true, 1, count), 1);
}

TEST(GrowEditor, GrowsOnlyByItsDirectionAndStaysInsideItsParent) {
  struct TCase {
    TEditorPlace Place;
    int Text;
    TExpDirection Direction;
    int Parent, Spin;
    int Left, Width;
  };
  // The extra width goes to the right for edLeft, to the left for edRight and to both sides for
  // edCenter, where 21 pixels move Left by 11. Then the right end is pulled in: 180 + 60 + 11
  // passes 240 by 11, so Left is 169. The last row shows that this may make Left negative: 30 - 52
  // = -22.
  const TCase cases[] = {
      {{100, 50}, 71, edCenter, 1000, 0, 89, 71},
      {{180, 40}, 60, edLeft, 240, 11, 169, 60},
      {{100, 40}, 60, edRight, 1000, 0, 80, 60},
      {{100, 40}, 60, edLeft, 1000, 0, 100, 60},
      {{100, 40}, 20, edCenter, 1000, 0, 100, 40},
      {{100, 40}, 60, edNone, 120, 0, 100, 40},
      {{100, 50}, 52, edCenter, 1000, 0, 99, 52},
      {{10, 50}, 52, edLeft, 30, 0, -22, 52},
  };
  for (const TCase& c : cases) {
    const TEditorPlace p = GrowEditor(c.Place, c.Text, c.Direction, c.Parent, c.Spin);
    EXPECT_EQ(p.Left, c.Left) << c.Place.Left << " " << c.Text;
    EXPECT_EQ(p.Width, c.Width) << c.Place.Left << " " << c.Text;
  }
}

TEST(ListSize, GrowsWithEachItemAndItsWidestText) {
  // Items times line height plus 2 pixels: 4 x 15 + 2. The width is the text plus 4, but not less
  // than the first argument.
  EXPECT_EQ(ListHeight(4, 15), 62);
  EXPECT_EQ(ListHeight(3, 13), 41);
  EXPECT_EQ(ListHeight(0, 13), 2);
  EXPECT_EQ(ListWidth(50, 60), 64);
  EXPECT_EQ(ListWidth(80, 60), 80);
}

TEST(InplacedFontColor, BlackAboveTheThresholdWhiteAtIt) {
  // Two steps of blue, 60 against 58, separate black from white.
  EXPECT_EQ(InplacedFontColor(RGBColor(200, 60, 60)), RGBColor(0, 0, 0));
  EXPECT_EQ(InplacedFontColor(RGBColor(200, 60, 58)), RGBColor(255, 255, 255));
  EXPECT_EQ(InplacedFontColor(0xFFFFFF), RGBColor(0, 0, 0));
  EXPECT_EQ(InplacedFontColor(clWindow), RGBColor(0, 0, 0));
}

}  // namespace
