/*
 * Checks that correction ranges survive being written to an ini and read back, and what the
 * readers do with incomplete, damaged or older data. A range keeps its keys in a section and its
 * points as lines in a Data section below it, a stimulus followed by the values; two older layouts
 * use numbered keys instead. Points are read in order up to the first bad one, and those before it
 * are kept. The ini objects start from an empty name and are filled by the tests themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FastIni.h"
#include "engine/ranges/CorrRange.h"
#include "tests/engine/ranges/SweepViewFake.h"

namespace {

const std::string Section = "Channel0\\Corr[1]";
const std::string Data = Section + "\\Data";

// Nine significant digits leave a relative error of at most 5e-9, reached when the leading digits
// are near 1.00000000. An expected 0 gets no tolerance and has to come back exactly.
void ExpectNine(double expected, double actual) { EXPECT_NEAR(actual, expected, std::fabs(expected) * 5e-9); }

void ExpectNine(const TComplex& expected, const TComplex& actual) {
  ExpectNine(expected.Re, actual.Re);
  ExpectNine(expected.Im, actual.Im);
}

// Values that need many digits and both number forms.
const double Awkward[] = {1.0 / 3, -2.5e-7, 123456789.123, 6e9, -0.0421, 7.77e-12, 1e15 / 7};

TEST(CorrRangeIni, CorrRangeRoundTripsToNineDigits) {
  TFakeSweep sweep;
  sweep.Frequency = {3e5, 1.5e9, 8.5e9};
  auto range = MakeOwned<TCorrRange>(TCalType::FullTwoPort, sweep);
  range->Isol = 1;
  // The indices run up to 2 + 4 = 6, the last of the seven values, so the three points cover the
  // whole table.
  for (int i = 0; i < 3; ++i) {
    range->Point(i).Term1 = {Awkward[i], Awkward[i + 1]};
    range->Point(i).Term2 = {Awkward[i + 2], Awkward[i + 3]};
    range->Point(i).Term3 = {Awkward[i + 4], -Awkward[i]};
  }
  TFastIni ini("");
  range->SaveToIni(&ini, Section);
  EXPECT_EQ(ini.ReadString(Section, "Type", ""), "5");
  EXPECT_EQ(ini.ReadString(Section, "FrequencyFlag", ""), "1");
  TStrings lines;
  ini.ReadSectionValues(Data, lines);
  ASSERT_EQ(lines.size(), 3u);
  // A line holds the stimulus and then the real and imaginary parts of the three terms. Nine
  // digits cut 123456789.123 to 123456789, which is why the values read back are compared with a
  // tolerance and not for equality.
  EXPECT_EQ(lines[0], "300000 0.333333333 -2.5E-07 123456789 6E+09 -0.0421 -0.333333333");

  auto back = TCorrRange::CreateFromIni(&ini, Section);
  EXPECT_EQ(back->Type, TCalType::FullTwoPort);
  EXPECT_EQ(back->Isol, 1);
  EXPECT_EQ(back->FrequencyFlag, 1);
  ASSERT_EQ(back->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    ExpectNine(range->GetStimulus(i), back->GetStimulus(i));
    ExpectNine(range->Point(i).Term1, back->Point(i).Term1);
    ExpectNine(range->Point(i).Term2, back->Point(i).Term2);
    ExpectNine(range->Point(i).Term3, back->Point(i).Term3);
  }
  EXPECT_TRUE(back->IsMonotone());
}

TEST(CorrRangeIni, OtherKindsRoundTripAndWriteOptionalKeysOnlyWhenSet) {
  const TFakeSweep sweep = ThreePointSweep(true);
  TFastIni ini("");

  auto fom = MakeOwned<TFOMCorrRange>(sweep);
  fom->Point(1).Term4 = {Awkward[0], Awkward[1]};
  fom->Point(2).Factor1 = Awkward[2];
  fom->Point(2).Factor2 = Awkward[3];
  fom->SaveToIni(&ini, "Fom");
  // A flag that is not set writes no key, and the reader has to take the missing key as 0.
  EXPECT_FALSE(ini.ValueExists("Fom", "TransmissionValid"));
  auto fomBack = TFOMCorrRange::CreateFromIni(&ini, "Fom");
  ASSERT_EQ(fomBack->Count(), 3);
  EXPECT_EQ(fomBack->FrequencyFlag, 0);
  EXPECT_EQ(fomBack->TransmissionValid, 0);
  ExpectNine(fom->Point(1).Term4, fomBack->Point(1).Term4);
  ExpectNine(Awkward[2], fomBack->Point(2).Factor1);
  ExpectNine(Awkward[3], fomBack->Point(2).Factor2);
  // This point was not touched: its first term keeps the starting value of 1, which must survive
  // the round trip too.
  EXPECT_EQ(fomBack->Point(0).Term1, TComplex(1, 0));

  auto rcv = MakeOwned<TRcvCorrRange>(sweep);
  rcv->Point(0).Value = Awkward[4];
  rcv->SaveToIni(&ini, "Rcv");
  auto rcvBack = TRcvCorrRange::CreateFromIni(&ini, "Rcv");
  ASSERT_EQ(rcvBack->Count(), 3);
  ExpectNine(Awkward[4], rcvBack->Point(0).Value);
  EXPECT_EQ(rcvBack->GetStimulus(2), 0);

  auto pwr = TPowerCorrRange::CreateFromData({1e6, 2e6}, {Awkward[5], Awkward[6]});
  pwr->SaveToIni(&ini, "Pwr");
  auto pwrBack = TPowerCorrRange::CreateFromIni(&ini, "Pwr");
  ASSERT_EQ(pwrBack->Count(), 2);
  ExpectNine(Awkward[6], pwrBack->Point(1).Value);
  EXPECT_EQ(pwrBack->FrequencyFlag, 1);

  auto corr = MakeOwned<TCorrRange>(TCalType::ResponseThru, sweep);
  corr->SaveToIni(&ini, "Corr");
  EXPECT_FALSE(ini.ValueExists("Corr", "Isol"));
  // The flag is written even when it is 0, in contrast to Isol: a reader that finds no flag
  // assumes frequency, so leaving it out would turn this range into a frequency one.
  EXPECT_EQ(TCorrRange::CreateFromIni(&ini, "Corr")->FrequencyFlag, 0);
}

TEST(CorrRangeIni, CommaDecimalsRead) {
  TFastIni ini("");
  ini.WriteInteger("S", "Type", 3);
  // Numbers are separated by blanks only, so a comma can serve as the decimal mark: this line
  // still holds seven numbers, the stimulus and three complex terms.
  ini.WriteRawString("S\\Data", "1000000 0,5 -0,25 1,5E-03 0 0 2");
  ini.WriteRawString("S\\Data", "2000000 1 0 0 0 0 0");
  auto range = TCorrRange::CreateFromIni(&ini, "S");
  ASSERT_EQ(range->Count(), 2);
  EXPECT_EQ(range->Point(0).Term1, TComplex(0.5, -0.25));
  EXPECT_EQ(range->Point(0).Term2, TComplex(1.5e-3, 0));
  EXPECT_EQ(range->Point(0).Term3, TComplex(0, 2));
  EXPECT_EQ(range->FrequencyFlag, 1);  // absent: frequency
}

// A type outside 0..5, or none at all, gives a range without points. A bad line ends the reading
// for good: in the case of six numbers the third line is well formed, yet the count stays 1.
TEST(CorrRangeIni, BadTypeOrLineEndsTheReading) {
  struct TCase {
    const char* Name;
    const char* Type;  // null: key absent
    std::vector<std::string> Lines;
    int Points;
  };
  const TCase cases[] = {
      {"type missing", nullptr, {"1 1 0 0 0 0 0"}, 0},
      {"type 6", "6", {"1 1 0 0 0 0 0"}, 0},
      {"type -1", "-1", {"1 1 0 0 0 0 0"}, 0},
      {"six numbers", "0", {"1 1 0 0 0 0 0", "2 1 0 0 0 0", "3 1 0 0 0 0 0"}, 1},
      {"eight numbers", "0", {"1 1 0 0 0 0 0 9"}, 0},
      {"a word", "0", {"1 1 0 0 0 0 0", "2 1 0 x 0 0 0 0"}, 1},
      {"a non-finite value", "0", {"1 1 0 0 0 0 0", "2 1 0 NAN 0 0 0"}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFastIni ini("");
    ini.WriteBool("S", "FrequencyFlag", true);
    if (c.Type) ini.WriteString("S", "Type", c.Type);
    for (const auto& line : c.Lines) ini.WriteRawString("S\\Data", line);
    auto range = TCorrRange::CreateFromIni(&ini, "S");
    EXPECT_EQ(range->Count(), c.Points);
    // Without points there is no direction, so both flags have to be 0.
    if (c.Points == 0) {
      EXPECT_EQ(range->Ascending, 0);
      EXPECT_EQ(range->Descending, 0);
    }
  }
}

TEST(CorrRangeIni, ReadingReplacesThePointsItHad) {
  TFastIni ini("");
  // No Type key is needed here: only TCorrRange depends on one, and a receiver line is just a
  // stimulus and one value.
  ini.WriteRawString("R\\Data", "5 2");
  auto range = MakeOwned<TRcvCorrRange>(ThreePointSweep());
  range->LoadFromIni(&ini, "R");
  ASSERT_EQ(range->Count(), 1);
  EXPECT_EQ(range->Point(0).Value, 2);
}

// The room taken for the points the sweep has only sizes the reading: a section with
// fewer or more points, in order or not, reads the points it holds, no more, as read with
// no count at all. Counts across the size from which a block's pages are made present at
// once, and a damaged line that ends the reading early, are among the cases.
TEST(CorrRangeIni, ExpectedCountOnlySizesTheRoom) {
  struct TCase {
    const char* Name;
    int Points;    // lines in the section
    int Expected;  // the count the reader is told
    bool Descending;
    int DamagedAt;  // -1: none
  };
  const TCase cases[] = {
      {"as many as expected", 12000, 12000, false, -1},
      {"fewer than expected", 201, 12000, false, -1},
      {"one fewer", 11999, 12000, false, -1},
      {"one more", 12001, 12000, false, -1},
      {"many more than expected", 12000, 201, false, -1},
      {"none expected", 3000, 0, false, -1},
      {"negative expected", 3, -5, false, -1},
      {"descending", 12000, 12000, true, -1},
      {"out of order", 5000, 5000, false, 2500},
      {"a damaged line ends it", 12000, 12000, false, 7000},
      {"empty section", 0, 12000, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both kinds are built from the same loop: S holds the full ranges with seven numbers a line,
    // R the receiver ranges with two.
    TFastIni ini("");
    ini.WriteInteger("S", "Type", 5);
    ini.WriteBool("R", "FrequencyFlag", true);
    for (int i = 0; i < c.Points; ++i) {
      // Neither direction reaches zero: the longest descending case ends at 9e9 - 1e5 * 11999,
      // about 7.8e9.
      const double f = c.Descending ? 9e9 - 1e5 * i : 1e6 + 1e5 * i;
      std::string line = std::to_string(f) + " " + std::to_string(i) + " 0.5 -0.25 " + std::to_string(-i) + " 1 2";
      if (std::string(c.Name) == "out of order" && i == c.DamagedAt) {
        // A well-formed line whose stimulus of 5 lies below the first one, 1e6. It breaks the
        // order but not the reading, so this case still expects its full count.
        line = "5 1 0 0 0 0 0";
      } else if (i == c.DamagedAt) {
        line = "7 1 0 x 0 0 0";
      }
      ini.WriteRawString("S\\Data", line);
      // Receiver lines are never damaged, so their count is c.Points in every case, even where the
      // S section ends early.
      ini.WriteRawString("R\\Data", std::to_string(f) + " " + std::to_string(0.5 + i));
    }
    auto plain = TCorrRange::CreateFromIni(&ini, "S");
    auto sized = TCorrRange::CreateFromIni(&ini, "S", c.Expected);
    const bool damaged = c.DamagedAt >= 0 && std::string(c.Name) != "out of order";
    EXPECT_EQ(plain->Count(), damaged ? c.DamagedAt : c.Points);
    // Stops the test on a mismatch, because the loop below indexes both ranges by the plain one's
    // count.
    ASSERT_EQ(sized->Count(), plain->Count());
    for (int i = 0; i < plain->Count(); ++i)
      if (!sized->Point(i).IsEqual(plain->Point(i))) FAIL() << "point " << i << " differs";
    EXPECT_EQ(sized->Ascending, plain->Ascending);
    EXPECT_EQ(sized->Descending, plain->Descending);

    auto rcvPlain = TRcvCorrRange::CreateFromIni(&ini, "R");
    auto rcvSized = TRcvCorrRange::CreateFromIni(&ini, "R", c.Expected);
    EXPECT_EQ(rcvPlain->Count(), c.Points);
    ASSERT_EQ(rcvSized->Count(), rcvPlain->Count());
    for (int i = 0; i < rcvPlain->Count(); ++i)
      if (!rcvSized->Point(i).IsEqual(rcvPlain->Point(i))) FAIL() << "receiver point " << i << " differs";

    // A range read with a count goes on taking points as any other.
    const int before = sized->Count();
    // The stimulus lies above those in all the cases. Where the count was exactly as expected,
    // this point goes beyond the number the room was taken for, so the range has to grow and keep
    // what it has; the last old point is compared afterwards for that reason.
    auto* added = static_cast<TCorrPoint*>(sized->CreatePoint(1e12));
    added->Term2 = {3, 4};
    ASSERT_EQ(sized->Count(), before + 1);
    EXPECT_EQ(sized->Point(before).Term2, TComplex(3, 4));
    if (before > 0) {
      EXPECT_TRUE(sized->Point(before - 1).IsEqual(plain->Point(before - 1)));
    }
  }
}

// Here each point is a pair of keys, S[i] for the stimulus and Terms[i] for the values, read from
// 0 upwards. The decimal comma is accepted in this layout too.
TEST(CorrRangeIni, OlderKeyedFormat) {
  TFastIni ini("");
  ini.WriteInteger("S", "Type", 4);
  ini.WriteString("S", "S[0]", "1000000");
  ini.WriteString("S", "Terms[0]", "0,5 0 0 0 0 0");
  ini.WriteString("S", "S[1]", "2000000");
  ini.WriteString("S", "Terms[1]", "1 1 2 2 3 3");
  // A stimulus this large acts as the end of the list: the pair has valid terms, yet only the two
  // points before it are read.
  ini.WriteString("S", "S[2]", "1.7E308");
  ini.WriteString("S", "Terms[2]", "9 9 9 9 9 9");
  auto range = TCorrRange::CreateFromIni(&ini, "S");
  ASSERT_EQ(range->Count(), 2);
  EXPECT_EQ(range->Point(0).Term1, TComplex(0.5, 0));
  EXPECT_EQ(range->Point(1).Term3, TComplex(3, 3));

  TFastIni power("");
  power.WriteString("P", "S[0]", "-10");
  power.WriteString("P", "Terms[0]", "0.25");
  power.WriteString("P", "S[1]", "-5");
  power.WriteString("P", "Terms[1]", "0.25 1");  // wrong count: ends here
  // Well formed, but not reached, since the pair before it has two values where a power range
  // takes one.
  power.WriteString("P", "S[2]", "0");
  power.WriteString("P", "Terms[2]", "1");
  auto p = TPowerCorrRange::CreateFromIni(&power, "P");
  ASSERT_EQ(p->Count(), 1);
  EXPECT_EQ(p->Point(0).Value, 0.25);
  EXPECT_EQ(p->Ascending, 1);
}

// This layout stores no stimuli, so the terms can only go into points that already exist, matched
// by index, and the count stays at 3. Unlike the other readers, a bad entry does not end the
// reading: Terms[1] has three numbers instead of six and is passed over, while Terms[2] is still
// applied.
TEST(CorrRangeIni, OldestTermsFillTheExistingPoints) {
  auto range = MakeOwned<TCorrRange>(TCalType::FullOnePort, ThreePointSweep());
  TFastIni ini("");
  ini.WriteInteger("S", "Isol", 1);
  ini.WriteString("S", "Terms[0]", "2 0 0.5 0 0 0,5");
  ini.WriteString("S", "Terms[1]", "1 2 3");  // left as it is
  ini.WriteString("S", "Terms[2]", "0 1 0 0 0 0");
  range->Ascending = 0;  // not recomputed by this reader
  range->LoadOldTerms(&ini, "S");
  EXPECT_EQ(range->Isol, 1);
  EXPECT_EQ(range->Point(0).Term1, TComplex(2, 0));
  EXPECT_EQ(range->Point(0).Term3, TComplex(0, 0.5));
  // Still the starting value, so none of the three numbers in the short entry was stored in the
  // first term.
  EXPECT_EQ(range->Point(1).Term1, TComplex(1, 0));
  EXPECT_EQ(range->Point(2).Term1, TComplex(0, 1));
  EXPECT_EQ(range->Ascending, 0);
  EXPECT_EQ(range->Count(), 3);
}

}  // namespace
