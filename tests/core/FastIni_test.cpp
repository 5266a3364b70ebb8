/*
 * Checks what the ini store reads, finds and writes, mostly through tables of cases. A load case
 * writes its text to a temporary file, opens it and lets a function act on the store and pack what
 * it sees into one string. The typed reads and the writers use a store with an empty file name,
 * which stays in memory. Further down, lookups are compared with a plain walk through the section,
 * which serves as the reference.
 */
#include "core/FastIni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// The "|" ends each line instead of standing between lines, so an empty line shows: "[S]|a=1||" is
// a header, a line and the blank line that closes the section.
std::string Join(const TStrings& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "|";
  return out;
}

// The store's file lines joined by "|".
std::string Dump(const TFastIni& ini) { return Join(ini.GetStrings()); }

// A section's lines as a walk through it gives them, joined by "|".
std::string Walk(const TFastIni& ini, std::string_view section) {
  std::string out;
  ini.ForEachSectionValue(section, [&out](std::string_view line) {
    out.append(line).append("|");
    return true;
  });
  return out;
}

// A file of a small section and a large one, whose erasure leaves the store mostly dead
// text, so that it moves the small section's lines.
const std::string SmallThenLarge = [] {
  // The large section ends in Key19999=139993, which is 19999 * 7. Keep has a repeated key and a
  // line with blanks around "=", so the move is tried on hidden and trimmed lines as well.
  std::string text = "[Keep]\na=1\nb = 2\na=3\n[Large]\n";
  for (int i = 0; i < 20000; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  return text;
}();

// FileText is a bare pointer, so its text must outlive the table and ends at the first NUL. Act
// gets a freshly loaded store, which it may change.
struct TLoadCase {
  const char* Name;
  const char* FileText;
  std::function<std::string(TFastIni&)> Act;
  const char* Expected;
};

TEST(FastIni, LoadRulesAndOperations) {
  const TLoadCase cases[] = {
      {"blanks around key and value go", "[S]\n  key = value  \n\tk2\t=\tv 2\t\n", Dump, "[S]|key=value|k2=v 2||"},
      {"comments, blank lines and lines before any section go; '#' stays",
       "x=1\nloose\n[S]\n; comment\n\n   \n# note\n#k=v\n", Dump, "[S]|# note|#k=v||"},
      {"CR, LF and CR LF all end a line", "[S]\ra=1\nb=2\r\nc=3\r\n\r\n[T]\n\rd=4", Dump, "[S]|a=1|b=2|c=3||[T]|d=4||"},
      {"section names are trimmed; '[]' is the empty name", "[ A ]\na=1\n[]\nb=2\n",
       [](TFastIni& ini) { return ini.ReadString("A", "a", "-") + ini.ReadString("", "b", "-"); }, "12"},
      {"a header without its bracket is a raw line", "[S]\n[T\nT]\n[\n", Dump, "[S]|[T|T]|[||"},
      {"a repeated section: the later one is read", "[A]\nx=1\n[A]\nx=2\n",
       [](TFastIni& ini) { return ini.ReadString("A", "x", "-"); }, "2"},
      {"erasing the later section uncovers the earlier", "[A]\nx=1\n[A]\nx=2\n",
       [](TFastIni& ini) {
         // Removes just the later of the two sections, so the read falls back to 1 and the dump
         // shows one section left.
         ini.EraseSection("A");
         return ini.ReadString("A", "x", "-") + Dump(ini);
       },
       "1[A]|x=1||"},
      {"a repeated key: the later line is read", "[S]\nk=1\nk=2\n",
       [](TFastIni& ini) { return ini.ReadString("S", "k", "-"); }, "2"},
      {"deleting a key uncovers the earlier line, then the default", "[S]\nk=1\nk=2\n",
       [](TFastIni& ini) {
         // The first deletion takes k=2 and uncovers k=1, the second takes that one, and the last
         // two find no key and no section and must do nothing.
         ini.DeleteKey("S", "k");
         std::string r = ini.ReadString("S", "k", "-");
         ini.DeleteKey("S", "k");
         ini.DeleteKey("S", "k");
         ini.DeleteKey("Nowhere", "k");
         return r + ini.ReadString("S", "k", "-");
       },
       "1-"},
      {"writing a key again appends; the read sees the new value", "[S]\nk=1\n",
       [](TFastIni& ini) {
         ini.WriteString("S", "k", "2");
         return ini.ReadString("S", "k", "-") + Dump(ini);
       },
       "2[S]|k=1|k=2||"},
      {"a write after a read sees the new line", "[S]\nk=1\n",
       [](TFastIni& ini) {
         std::string r = ini.ReadString("S", "k", "-");
         ini.WriteString("S", "k", "3");
         return r + ini.ReadString("S", "k", "-");
       },
       "13"},
      {"an empty value is not the default", "[S]\nk=\n", [](TFastIni& ini) { return "<" + ini.ReadString("S", "k", "-") + ">"; },
       "<>"},
      {"the value is everything after the first '='", "[S]\na = b = c\n",
       [](TFastIni& ini) { return ini.ReadString("S", "a", "-"); }, "b = c"},
      {"raw lines are kept, have an empty name and are no key", "[S]\n1 2 3\nk=v\n4 5 6\n",
       [](TFastIni& ini) {
         // ReadSection gives one name per line, so the two raw lines give empty ones: "", "k" and
         // "" join to "|k||". ReadSectionValues gives the lines whole.
         TStrings names, values;
         ini.ReadSection("S", names);
         ini.ReadSectionValues("S", values);
         return Join(names) + "/" + Join(values) + (ini.ValueExists("S", "1 2 3") ? "key" : "nokey");
       },
       "|k||/1 2 3|k=v|4 5 6|nokey"},
      {"names are case-sensitive", "[Setup]\nKey=1\n[setup]\nkey=2\n",
       [](TFastIni& ini) {
         return ini.ReadString("Setup", "Key", "-") + ini.ReadString("Setup", "key", "-") +
                ini.ReadString("setup", "key", "-") + ini.ReadString("SETUP", "key", "-");
       },
       "1-2-"},
      {"section list keeps duplicates in file order", "[B]\n[A]\n[B]\n",
       [](TFastIni& ini) {
         TStrings sections;
         ini.ReadSections(sections);
         return Join(sections) + (ini.SectionExists("A") ? "A" : "") + (ini.SectionExists("C") ? "C" : "");
       },
       "B|A|B|A"},
      {"a write to a new section adds it at the end", "[B]\nx=1\n",
       [](TFastIni& ini) {
         ini.WriteString("A", "k", "v");
         ini.WriteRawString("A", "1 2");
         return Dump(ini);
       },
       "[B]|x=1||[A]|k=v|1 2||"},
      {"writes keep blanks but never line breaks", "",
       [](TFastIni& ini) {
         // CR LF becomes two blanks and LF one, so "[Evil]" stays inside the value and cannot open
         // a section at the next load. The outer blanks are kept in memory; loading a file would
         // trim them.
         ini.WriteString("S", "title", " a\r\n[Evil]\nb ");
         ini.WriteRawString("S", "row\rrow");
         return Dump(ini);
       },
       "[S]|title= a  [Evil] b |row row||"},
      {"reading absent sections and keys gives defaults", "[S]\nk=1\n",
       [](TFastIni& ini) {
         // The list starts non-empty to show that an absent section clears it: the 0 that ends
         // "d1d20" is its size.
         TStrings list{"stale"};
         ini.ReadSectionValues("T", list);
         return ini.ReadString("T", "k", "d1") + ini.ReadString("S", "x", "d2") + std::to_string(list.size()) +
                (ini.ValueExists("S", "x") ? "x" : "") + (ini.ValueExists("T", "k") ? "k" : "");
       },
       "d1d20"},
      {"a walk, lookups, writes and deletions see the lines in file order", "[S]\na=1\nb = 2\na=3\n[T]\nx=9\n",
       [](TFastIni& ini) {
         std::string r = Walk(ini, "S") + "/" + ini.ReadString("S", "a", "-") + "/";
         ini.WriteString("S", "c", "4");
         ini.DeleteKey("S", "b");
         r += Walk(ini, "S") + "/" + ini.ReadString("S", "b", "-") + ini.ReadString("S", "c", "-") + "/";
         // Takes the later line, a=3, so the walk and the lookup both come back to a=1, with c=4
         // still after it. T, walked last, shows that its line was not touched.
         ini.DeleteKey("S", "a");
         return r + Walk(ini, "S") + ini.ReadString("S", "a", "-") + "/" + Walk(ini, "T");
       },
       "a=1|b=2|a=3|/3/a=1|a=3|c=4|/-4/a=1|c=4|1/x=9|"},
      {"lookups in a section read in place, before and after a write to it", "[S]\nk=1\nx\nk = 2\nj=3\n",
       [](TFastIni& ini) {
         // The first group gives 2, 3, - and j: the later k wins after trimming, and x is a raw
         // line, so no key. After the writes j is 4 and n is 5, and deleting k uncovers k=1. The
         // earlier lookups must not freeze these answers.
         std::string r = ini.ReadString("S", "k", "-") + ini.ReadString("S", "j", "-") + ini.ReadString("S", "x", "-") +
                         (ini.ValueExists("S", "x") ? "x" : "") + (ini.ValueExists("S", "j") ? "j" : "") + "/";
         ini.WriteString("S", "j", "4");
         ini.WriteString("S", "n", "5");
         r += ini.ReadString("S", "j", "-") + ini.ReadString("S", "n", "-") + ini.ReadString("S", "k", "-") + "/";
         ini.DeleteKey("S", "k");
         return r + ini.ReadString("S", "k", "-") + ini.ReadString("S", "j", "-") + "/" + Walk(ini, "S");
       },
       "23-j/452/14/k=1|x|j=3|j=4|n=5|"},
      {"a walk stops when told", "[S]\na=1\nb=2\nc=3\n",
       [](TFastIni& ini) {
         int seen = 0;
         // The result tells whether the section exists, not whether the walk reached its end:
         // stopped at the second line it is still true, while the absent U gives false.
         const bool found = ini.ForEachSectionValue("S", [&seen](std::string_view) { return ++seen < 2; });
         return std::to_string(seen) + (found ? "found" : "") + (ini.ForEachSectionValue("U", [](std::string_view) { return true; }) ? "U" : "");
       },
       "2found"},
      {"the file's last line without its break, as it stands", "[S]\na=1\nk=v",
       [](TFastIni& ini) { return Walk(ini, "S") + ini.ReadString("S", "k", "-") + Dump(ini); },
       "a=1|k=v|v[S]|a=1|k=v||"},
      {"the file's last line without its break, trimmed", "[S]\na=1\n k = v ",
       [](TFastIni& ini) { return Walk(ini, "S") + ini.ReadString("S", "k", "-"); }, "a=1|k=v|v"},
      {"the file's last line a raw line of one byte", "[S]\na=1\nx",
       [](TFastIni& ini) { return Walk(ini, "S") + Dump(ini); }, "a=1|x|[S]|a=1|x||"},
      {"a code page line amid a section keeps the lines' order", "[S]\na=1\nt=\xCA\xE2\nb=2\n[T]\nc=3\n",
       [](TFastIni& ini) {
         // CA E2 is not valid UTF-8, so the file reads as code page 1251 and the two bytes become
         // four. The expected text is split into two literals because a hex escape would swallow
         // the digit 2 that follows.
         return Walk(ini, "S") + ini.ReadString("S", "t", "-") + ini.ReadString("S", "b", "-") + "/" + Walk(ini, "T");
       },
       "a=1|t=\xD0\x9A\xD0\xB2|b=2|\xD0\x9A\xD0\xB2" "2/c=3|"},
      {"lines moved when an erasure leaves the store mostly dead text", SmallThenLarge.c_str(),
       [](TFastIni& ini) {
         // Both sections are looked up before the erasure, so whatever the store remembers about
         // the place of Keep's lines has to follow them when they move.
         const std::string before = ini.ReadString("Large", "Key19999", "-") + ini.ReadString("Keep", "b", "-");
         ini.EraseSection("Large");
         std::string r = before + "/" + Walk(ini, "Keep") + ini.ReadString("Keep", "a", "-") + ini.ReadString("Keep", "b", "-");
         ini.WriteString("Keep", "c", "5");
         return r + "/" + Dump(ini) + ini.ReadString("Large", "Key1", "-");
       },
       "1399932/a=1|b=2|a=3|32/[Keep]|a=1|b=2|a=3|c=5||-"},
      {"Clear empties the store", "[S]\nk=1\n",
       [](TFastIni& ini) {
         ini.Clear();
         return Dump(ini) + ini.ReadString("S", "k", "-");
       },
       "-"},
  };
  TTempDir dir;
  for (const TLoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path("case.ini");
    WriteBytes(path, c.FileText);
    TFastIni ini(path);
    EXPECT_EQ(c.Act(ini), c.Expected);
  }
}

struct TIntegerCase {
  const char* Text;
  int Expected;  // with default 7
};

TEST(FastIni, TypedReads) {
  // "$" or "0x" starts hexadecimal, which may fill all 32 bits: $FFFFFFFF is -1, while $100000000
  // needs a 33rd bit and gives the default. Decimal text must fit an int by value. The lowest int
  // is spelled -2147483647 - 1 because 2147483648 by itself does not fit an int.
  const TIntegerCase integers[] = {
      {"42", 42},          {"-17", -17},        {"+5", 5},           {"-0", 0},
      {"0X1f", 31},        {"0x1F", 31},        {"$1F", 31},         {"0x", 7},
      {"$", 7},            {"$7FFFFFFF", 2147483647}, {"$FFFFFFFF", -1}, {"$100000000", 7},
      {"2147483647", 2147483647}, {"2147483648", 7}, {"-2147483648", -2147483647 - 1}, {"-2147483649", 7},
      {"1.5", 7},          {"1e3", 7},          {"True", 7},         {"", 7},
      {"12a", 7},          {"0x1G", 7},         {"99999999999999999999", 7},
  };
  TFastIni ini("");
  for (const TIntegerCase& c : integers) {
    SCOPED_TRACE(c.Text);
    // Each write adds one more "k" line and the read finds the latest, so the store needs no
    // clearing between cases.
    ini.WriteString("S", "k", c.Text);
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), c.Expected);
  }

  struct TFloatCase {
    const char* Text;
    double Expected;  // with default 7
  };
  // A comma counts as the decimal point but not together with a dot, so "1,000.5" is no number.
  // NaN, infinities, hexadecimal and values beyond a double, such as 1e999, give the default.
  const TFloatCase floats[] = {
      {"1.5", 1.5},   {"1,25", 1.25},  {"-0", -0.0},   {"2.5E-7", 2.5e-7}, {"1e3", 1000.0}, {".5", 0.5},
      {"", 7.0},      {"nan", 7.0},    {"NAN", 7.0},   {"inf", 7.0},       {"-INF", 7.0},   {"0x1p3", 7.0},
      {"1.5.2", 7.0}, {"1,000.5", 7.0}, {"1e999", 7.0}, {"abc", 7.0},      {"1 2", 7.0},
  };
  for (const TFloatCase& c : floats) {
    SCOPED_TRACE(c.Text);
    ini.WriteString("S", "f", c.Text);
    const double got = ini.ReadFloat("S", "f", 7.0);
    EXPECT_EQ(got, c.Expected);
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign.
    EXPECT_EQ(std::signbit(got), std::signbit(c.Expected));
  }

  const std::pair<const char*, bool> bools[] = {{"1", true}, {"0", false}, {"2", true}, {"True", false}, {"", false}};
  for (const auto& [text, expected] : bools) {
    SCOPED_TRACE(text);
    ini.WriteString("S", "b", text);
    EXPECT_EQ(ini.ReadBool("S", "b", false), expected);
  }
  EXPECT_TRUE(ini.ReadBool("S", "absent", true));
}

TEST(FastIni, WriteFloatText) {
  // At most fifteen significant digits, without trailing zeros: 0.1 + 0.2 gives 0.3. Plain
  // notation runs from 1e-5 to just below 1e15; outside that range comes an E with neither plus
  // nor padding, as in "9.99E-6" and "1E15".
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {0.5, "0.5"},
      {-1.5, "-1.5"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e-5, "0.00001"},
      {9.99e-6, "9.99E-6"},
      {2.5e-7, "2.5E-7"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {9999999999999999.0, "1E16"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-1e-300, "-1E-300"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  TFastIni ini("");
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    ini.WriteFloat("S", "f", value);
    EXPECT_EQ(ini.ReadString("S", "f", ""), text);
  }
  EXPECT_EQ(ini.ReadFloat("S", "f", 3.0), 3.0);  // "-INF" reads as the default

  // Fifteen digits carry every value back within the last digit.
  std::mt19937_64 random(1234);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 2000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    ini.WriteFloat("S", "r", value);
    // NaN as the default makes unreadable text fail the next check, since a comparison with NaN is
    // false.
    const double back = ini.ReadFloat("S", "r", std::nan(""));
    // Rounding at the fifteenth digit errs by at most 5e-15 of the value, the worst case being
    // digits that start with 1.0; 1e-14 leaves room for that.
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * 1e-14) << ini.ReadString("S", "r", "");
  }
}

TEST(FastIni, WritersSkipDefaults) {
  struct TCase {
    const char* Name;
    std::function<bool(TFastIni*)> Write;
    bool Written;
    const char* Text;
  };
  // The margin for floats is relative: 1.0 equals 1 + 1e-13 but not 1 + 1e-11. It shrinks to
  // nothing at 0, so 0 against 1e-300 is written. A complex value is skipped when neither part
  // exceeds 1e-12 in size; one part of 2e-12 is enough to write both.
  const TCase cases[] = {
      {"0 differs from a tiny default", [](TFastIni* i) { return WriteFloatIfNotDefault(i, "S", "k", 0.0, 1e-300); }, true,
       "0"},
      {"0 equals only 0", [](TFastIni* i) { return WriteFloatIfNotDefault(i, "S", "k", 0.0, 0.0); }, false, ""},
      {"within 1e-12 relative", [](TFastIni* i) { return WriteFloatIfNotDefault(i, "S", "k", 1.0, 1.0 + 1e-13); },
       false, ""},
      {"beyond 1e-12 relative", [](TFastIni* i) { return WriteFloatIfNotDefault(i, "S", "k", 1.0, 1.0 + 1e-11); }, true,
       "1"},
      {"integer equal", [](TFastIni* i) { return WriteIntegerIfNotDefault(i, "S", "k", 5, 5); }, false, ""},
      {"integer differs", [](TFastIni* i) { return WriteIntegerIfNotDefault(i, "S", "k", -5, 5); }, true, "-5"},
      {"bool equal", [](TFastIni* i) { return WriteBoolIfNotDefault(i, "S", "k", true, true); }, false, ""},
      {"bool differs", [](TFastIni* i) { return WriteBoolIfNotDefault(i, "S", "k", true, false); }, true, "1"},
      {"text differs by case", [](TFastIni* i) { return WriteStringIfNotDefault(i, "S", "k", "a", "A"); }, true, "a"},
      {"text equal", [](TFastIni* i) { return WriteStringIfNotDefault(i, "S", "k", "", ""); }, false, ""},
      {"complex", [](TFastIni* i) { return WriteComplexIfNotZero(i, "S", "k", TComplex(0.5, -0.25)); }, true,
       "5.00000000E-01 -2.50000000E-01"},
      {"complex at the zero bound", [](TFastIni* i) { return WriteComplexIfNotZero(i, "S", "k", TComplex(1e-12, -1e-12)); },
       false, ""},
      {"complex just above it", [](TFastIni* i) { return WriteComplexIfNotZero(i, "S", "k", TComplex(0.0, 2e-12)); },
       true, "0.00000000E+00 2.00000000E-12"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFastIni ini("");
    EXPECT_EQ(c.Write(&ini), c.Written);
    // A skipped write must not even create the section. The store is new for each case, so a
    // section found here comes from this write.
    EXPECT_EQ(ini.SectionExists("S"), c.Written);
    EXPECT_EQ(ini.ReadString("S", "k", ""), c.Text);
  }
  EXPECT_EQ(IndexedKey("Power", 0), "Power[0]");
  EXPECT_EQ(IndexedKey("Power", 15), "Power[15]");
}

TEST(FastIni, ReadComplex) {
  // Exactly two numbers with blanks between them; a comma is a decimal point, so "1,5 2" is 1.5
  // and 2. Other text gives zero for both parts, even where one of them could be read.
  const std::pair<const char*, TComplex> cases[] = {
      {"1 2", {1, 2}},       {"1,5 2", {1.5, 2}},
      {"-1E-3   4.5", {-1e-3, 4.5}}, {"5.00000000E-01 -2.50000000E-01", {0.5, -0.25}},
      {"1 2 3", {}},         {"1", {}},
      {"", {}},              {"x 1 2", {}},
      {"NAN 0", {}},
  };
  TFastIni ini("");
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    ini.WriteString("S", "c", text);
    EXPECT_EQ(ReadComplex(&ini, "S", "c"), expected);
  }
  EXPECT_EQ(ReadComplex(&ini, "S", "absent"), TComplex());
}

TEST(FastIni, DatesTimesAndBinaryStreams) {
  TFastIni ini("");
  // 2024-05-17 13:45:30.250
  const TDateTime moment = 45429.0 + (13 * 3600 + 45 * 60 + 30.25) / 86400.0;
  // The value counts days: 45429 is the date and the fraction is the time of day. WriteDate and
  // WriteTime each keep their half, the time down to milliseconds.
  ini.WriteDateTime("S", "dt", moment);
  ini.WriteDate("S", "d", moment);
  ini.WriteTime("S", "t", moment);
  EXPECT_EQ(ini.ReadString("S", "dt", ""), "2024-05-17T13:45:30.250");
  EXPECT_EQ(ini.ReadString("S", "d", ""), "2024-05-17");
  EXPECT_EQ(ini.ReadString("S", "t", ""), "13:45:30.250");
  EXPECT_NEAR(ini.ReadDateTime("S", "dt", 0), moment, 1e-9);
  EXPECT_EQ(ini.ReadDate("S", "d", 0), 45429.0);
  EXPECT_NEAR(ini.ReadTime("S", "t", 0), moment - 45429.0, 1e-9);
  EXPECT_EQ(ini.ReadDate("S", "dt", -1), -1);  // a date-time is not a date

  const char* bad[] = {"", "2024-02-30", "2024-13-01", "24:00:00", "12:60", "2024-05-17T", "0000-01-01", "yesterday"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    ini.WriteString("S", "x", text);
    EXPECT_EQ(ini.ReadDateTime("S", "x", -1), -1);
  }
  // Too large for a calendar date: whatever text is written, it must not read back as some moment.
  ini.WriteDateTime("S", "huge", 1e300);
  EXPECT_EQ(ini.ReadDateTime("S", "huge", -1), -1);

  const std::vector<std::uint8_t> bytes{0x00, 0xAB, 0x7F, 0xFF};
  ini.WriteBinaryStream("S", "b", bytes);
  EXPECT_EQ(ini.ReadString("S", "b", ""), "00AB7FFF");
  // Starts non-empty, so a read that appended instead of replacing would show.
  std::vector<std::uint8_t> back{1, 2, 3};
  EXPECT_EQ(ini.ReadBinaryStream("S", "b", back), 4);
  EXPECT_EQ(back, bytes);
  // Lower-case digits are accepted, and reading stops at the first pair that is not hexadecimal:
  // "0a" gives one byte and "G1" ends it.
  ini.WriteString("S", "b", "0aG1");
  EXPECT_EQ(ini.ReadBinaryStream("S", "b", back), 1);
  EXPECT_EQ(back, std::vector<std::uint8_t>{0x0A});
  EXPECT_EQ(ini.ReadBinaryStream("S", "none", back), 0);
}

}  // namespace

namespace {

// The value a lookup must find: the last line of the section whose text before its first
// "=" is the key, walked through by hand.
bool LastLineOf(const TFastIni& ini, std::string_view section, std::string_view key, std::string& value) {
  bool found = false;
  ini.ForEachSectionValue(section, [&](std::string_view line) {
    // A line without "=" is raw and matches no key. The callback goes on returning true, so a
    // later match overwrites an earlier one; value is left alone when nothing matches.
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && line.substr(0, eq) == key) {
      value = std::string(line.substr(eq + 1));
      found = true;
    }
    return true;
  });
  return found;
}

}  // namespace

// Settings and table rows ("Name[i]") are indexed apart, each kind at its first lookup: a
// lookup of either kind, made first or after the other, before or after lines are written
// or a key deleted, finds the last line of its key in a loaded section and in one written
// line by line.
TEST(FastIni, LookupsOfSettingsAndTableRowsFindTheLastLineOfEither) {
  TTempDir dir;
  // The awkward names: "B[" has a bracket that never closes, "Mem[01]" must not be taken for
  // "Mem[1]", and in "C=[1]" the bracket belongs to the value. A, Mem[1] and Scale[3] come twice,
  // with different values, to show which line wins.
  const std::string text =
      "[T]\r\nA=1\r\nMem[0]=a\r\nMem[1]=b\r\nA=2\r\nMem[1]=c\r\nno equals\r\nB[=x\r\nScale[3]=s\r\n"
      "Mem[01]=lead\r\nScale[3]=t\r\nC=[1]\r\n";
  const std::string path = dir.Path("t.ini");
  WriteBytes(path, text);
  const std::vector<std::string> keys = {"A",      "B",       "C",       "Mem[0]", "Mem[1]", "Mem[01]",
                                         "Mem[2]", "Scale[3]", "B[",     "D",      "Mem",    "E[1]"};
  const struct {
    const char* Name;
    std::function<void(TFastIni&)> Change;  // between the first lookups and the second
  } cases[] = {
      {"unchanged", [](TFastIni&) {}},
      {"lines written after",
       [](TFastIni& ini) {
         ini.WriteString("T", "Mem[0]", "w");
         ini.WriteString("T", "A", "w");
         ini.WriteString("T", "E[1]", "e");
         ini.WriteString("T", "D", "d");
       }},
      {"a key of each kind deleted", [](TFastIni& ini) {
         // Each deletion takes one line, A=2 and Mem[1]=c, so the second check must find A=1 and
         // Mem[1]=b.
         ini.DeleteKey("T", "A");
         ini.DeleteKey("T", "Mem[1]");
       }},
  };
  for (const auto& c : cases) {
    for (const bool tableFirst : {false, true}) {
      for (const bool loaded : {true, false}) {
        TFastIni ini(loaded ? path : "");
        if (!loaded) {
          TFastIni source(path);
          ini.SetStrings(source.GetStrings());
        }
        const auto check = [&](const char* when) {
          std::vector<std::string> order = keys;
          // Moves the keys with "[" to the front and keeps the order inside both groups, so the
          // first lookup is Mem[0] instead of A.
          if (tableFirst) std::stable_partition(order.begin(), order.end(), [](const std::string& k) {
            return k.find('[') != std::string::npos;
          });
          for (const std::string& key : order) {
            std::string expected;
            const bool there = LastLineOf(ini, "T", key, expected);
            std::string_view value;
            const bool found = ini.FindValue("T", key, value);
            EXPECT_EQ(found, there) << c.Name << " " << when << " " << key << " tableFirst " << tableFirst << " loaded " << loaded;
            if (found && there) {
              EXPECT_EQ(value, expected) << c.Name << " " << when << " " << key;
            }
            EXPECT_EQ(ini.ValueExists("T", key), there) << c.Name << " " << when << " " << key;
          }
        };
        check("first");
        // By now both kinds of key have been looked up, so the change meets whatever the store
        // built for them, and the second check would show a stale answer.
        c.Change(ini);
        check("after");
      }
    }
  }
}

// What a loader sizes its work by: the bytes of the file the store read.
TEST(FastIni, TellsTheSizeOfTheFileItRead) {
  TTempDir dir;
  const std::string text = "[A]\r\nx=1\r\n";
  WriteBytes(dir.Path("a.ini"), text);
  const struct {
    const char* Name;
    std::string Path;
    std::size_t Expected;
  } cases[] = {{"read", dir.Path("a.ini"), text.size()}, {"missing", dir.Path("none.ini"), 0}, {"in memory", "", 0}};
  // The size counts raw bytes, line breaks included: 5 for the header line and 5 for "x=1" make
  // 10.
  for (const auto& c : cases) EXPECT_EQ(TFastIni(c.Path).LoadedFileBytes(), c.Expected) << c.Name;
  TFastIni ini(dir.Path("a.ini"));
  ini.Clear();
  EXPECT_EQ(ini.LoadedFileBytes(), 0u);
}
