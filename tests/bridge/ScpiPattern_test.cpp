// The header and keyword matcher on patterns of the command table.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ScpiParameters.h"

namespace {

// Holds what one MatchPattern call writes: its verdict, the numbers read at the # marks of the
// pattern, and a running index of how many were stored. The index has to start at 0, because
// MatchPattern continues from the value it is given.
struct Match {
  bool Matched = false;
  std::array<std::uint32_t, 3> Suffixes{0, 0, 0};
  int Index = 0;
};

// Matches in header mode: the false argument selects it, and the current path then counts as the
// front of the unit.
Match Header(std::string_view pattern, std::string_view path, std::string_view unit) {
  Match m;
  m.Matched = MatchPattern(pattern, path, unit, false, m.Suffixes, m.Index);
  return m;
}

TEST(ScpiPattern, HeadersMatchInShortOrWholeLongFormWithSuffixes) {
  // An omitted suffix counts as 1, so MARK gives the same result as MARK1. The CALC rows pin the
  // suffix range: 0 and 17 fail, 016 reads as 16, and 4294967297 must fail although it would wrap
  // to 1 in 32 bits. The last row passes its length of 15, so the NUL after the 14 characters
  // belongs to the unit.
  const struct {
    std::string_view Pattern;
    std::string_view Path;
    std::string_view Unit;
    bool Matched;
    std::array<std::uint32_t, 3> Suffixes;
    // Number of # marks passed on a match, defaulted ones included; SYST:ERR? has none and leaves
    // 0.
    int Index;
  } rows[] = {
      {"SENSe#:FREQuency:STARt", "", "SENS:FREQ:STAR", true, {1, 0, 0}, 1},
      {"SENSe#:FREQuency:STARt", "", "sense1:frequency:start", true, {1, 0, 0}, 1},
      {"SENSe#:FREQuency:STARt", "", "SENS:FREQU:STAR", false, {}, 0},
      {"SENSe#:FREQuency:STARt", "", "SENS:FREQ:STA", false, {}, 0},
      {"SENSe#:FREQuency:STARt", "", "SENS:FREQ:STARTX", false, {}, 0},
      {"SENSe#:FREQuency:STARt", "SENS:FREQ:", "STOP", false, {}, 0},
      {"SENSe#:FREQuency:STOP", "SENS4:FREQ:", "STOP", true, {4, 0, 0}, 1},
      {"CALCulate#:FORMat", "", "CALC0:FORM", false, {}, 0},
      {"CALCulate#:FORMat", "", "CALC17:FORM", false, {}, 0},
      {"CALCulate#:FORMat", "", "CALC016:FORM", true, {16, 0, 0}, 1},
      {"CALCulate#:FORMat", "", "CALC4294967297:FORM", false, {}, 0},
      {"CALCulate#:FORMat", "", "CALC99999999999999999999999999:FORM", false, {}, 0},
      {"CALCulate#[:SELected]:MARKer#:FUNCtion:TYPE", "", "CALC3:MARK2:FUNC:TYPE", true, {3, 2, 0}, 2},
      {"CALCulate#[:SELected]:MARKer#:FUNCtion:TYPE", "", "CALC3:SEL:MARK2:FUNC:TYPE", true, {3, 2, 0}, 2},
      {"CALCulate#[:SELected]:MARKer#:FUNCtion:TYPE", "", "CALC3:SELECTED:MARK:FUNC:TYPE", true, {3, 1, 0}, 2},
      {"CALCulate#[:SELected]:MARKer#:FUNCtion:TYPE", "", "CALC3:SELE:MARK:FUNC:TYPE", false, {}, 0},
      {"CALCulate#[:SELected]:MARKer#[:STATe]", "", "CALC:MARK2:X", false, {}, 0},
      {"CALCulate#[:SELected]:MARKer#[:STATe]", "", "CALC:MARK2", true, {1, 2, 0}, 2},
      {"SENSe#:FREQuency[:CW]", "", "SENS:FREQ", true, {1, 0, 0}, 1},
      {"SENSe#:FREQuency[:FIXed]", "", "SENS:FREQ:FIX", true, {1, 0, 0}, 1},
      {"SENSe#:FREQuency[:FIXed]", "", "SENS:FREQ:CW", false, {}, 0},
      {"SENSe#:CORRection:EXTension:PORT#:INCLude#[:STATe]", "", "SENS2:CORR:EXT:PORT1:INCL2:STAT", true, {2, 1, 2}, 3},
      {"SYSTem:ERRor[:NEXT]?", "", "SYST:ERR?", true, {0, 0, 0}, 0},
      {"SYSTem:ERRor[:NEXT]?", "", "SYST:ERR:NEXT?", true, {0, 0, 0}, 0},
      {"SYSTem:ERRor[:NEXT]?", "", "SYST:ERR", false, {}, 0},
      // A common command ignores the current path.
      {"*OPC", "SENS:FREQ:", "*OPC", true, {0, 0, 0}, 0},
      {"*OPC", "SENS:FREQ:", "*opc", true, {0, 0, 0}, 0},
      {"*OPC", "", "OPC", false, {}, 0},
      // Bytes from 0x80 compare as they are.
      {"SYSTem:ERRor[:NEXT]?", "", "SYST:ERR\xD2?", false, {}, 0},
      {"SENSe#:FREQuency:STARt", "", std::string_view("SENS:FREQ:STAR\0", 15), false, {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.Path) + "|" + std::string(row.Unit));
    const Match m = Header(row.Pattern, row.Path, row.Unit);
    ASSERT_EQ(m.Matched, row.Matched);
    // Suffixes are not compared after a failed match; only the index is promised to stay as it
    // was.
    if (!row.Matched) {
      EXPECT_EQ(m.Index, 0);  // a failed match leaves the running index alone
      continue;
    }
    EXPECT_EQ(m.Index, row.Index);
    // Only the first Index suffixes are compared; the zeros behind them in a row are filler.
    for (int k = 0; k < row.Index; ++k) EXPECT_EQ(m.Suffixes[static_cast<std::size_t>(k)], row.Suffixes[static_cast<std::size_t>(k)]);
  }
}

// The path and the unit read as one candidate wherever the seam falls.
TEST(ScpiPattern, ThePathAndTheUnitReadAsOneWhereverTheyMeet) {
  const std::string_view header = "CALC12:SEL:MARK3:FUNC:TYPE";
  // Both ends are included, so the path is empty once and the unit is empty once. A cut of 4 parts
  // CALC from its suffix, and a cut of 5 splits the suffix itself into 1 and 2, which must still
  // read as 12.
  for (std::size_t cut = 0; cut <= header.size(); ++cut) {
    const Match m = Header("CALCulate#[:SELected]:MARKer#:FUNCtion:TYPE", header.substr(0, cut), header.substr(cut));
    ASSERT_TRUE(m.Matched) << cut;
    EXPECT_EQ(m.Suffixes[0], 12u);
    EXPECT_EQ(m.Suffixes[1], 3u);
  }
}

// The true argument selects keyword mode. The path is ignored, a star is an ordinary character,
// and digits belong to the keyword: REAL32 matches the pattern REAL32 but is not REAL with a
// suffix.
TEST(ScpiPattern, KeywordModeHasNoPathAndNoCommonCommands) {
  std::array<std::uint32_t, 3> suffixes{};
  int k = 0;
  EXPECT_TRUE(MatchPattern("MLOGarithmic", "IGNORED:", "mlogarithmic", true, suffixes, k));
  EXPECT_TRUE(MatchPattern("*X", "", "*x", true, suffixes, k));
  EXPECT_FALSE(MatchPattern("*X", "", "X", true, suffixes, k));
  EXPECT_FALSE(MatchPattern("REAL", "", "REAL32", true, suffixes, k));
  EXPECT_TRUE(MatchPattern("REAL32", "", "real32", true, suffixes, k));
  EXPECT_FALSE(MatchPattern("POSitive", "", "", true, suffixes, k));
  // The index is shared by the calls above; none of their patterns has a # mark, so it must still
  // be 0.
  EXPECT_EQ(k, 0);
}

}  // namespace
