// The equipment data of the transmission and reflection pages in test setup files: each
// page's section beside the others, recalled into its block only.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/FastIni.h"
#include "service/model/verification/PerfSetupFile.h"
#include "tests/service/verification/Perf757Fixture.h"

namespace {

// Cuts one section out of the text of a setup file, so that the tests can compare it before and
// after another page saves to the same file. Every header line switches copying on or off, so the
// section ends at the next header or at the end of the text. An unknown section gives an empty
// string.
std::string Perf757SetupText(const std::string& text, const std::string& section) {
  // The lines of one section, from its header to the next.
  std::istringstream in(text);
  std::string line;
  std::string out;
  bool inside = false;
  while (std::getline(in, line)) {
    // The carriage return is dropped only for comparing headers; the copied line keeps it, so a
    // changed line ending would still show as a difference.
    const std::string bare = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    if (!bare.empty() && bare[0] == '[') inside = bare == "[" + section + "]";
    if (inside) out += line + "\n";
  }
  return out;
}

// Read in binary so that line endings arrive unchanged. A file that can't be opened gives an empty
// string.
std::string Perf757ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Perf757Setup, SavingOnePagesSectionKeepsTheOthersByteForByte) {
  TPerf757Fixture f;
  const std::string path = f.Dir.Path("bench.dat");
  f.Page757a->Grid().SetCell(TPerf757a::cCertified, 4, "50.12");
  f.Page757a->Grid().SetCell(TPerf757a::cCertified, 20, "90.3");
  SavePerfSetupFile(path, "7.5.7(1)d", f.Page757a->SetupBlocks());
  SavePerfSetupFile(path, "7.5.9d", f.Page759->SetupBlocks());
  const std::string before = Perf757ReadAll(path);
  // Changed and saved after the first reading, so this third section is the only thing that should
  // differ between the two texts.
  f.Page758->Grid().SetCell(TPerf758::cCertified, 0, "20.04");
  SavePerfSetupFile(path, "7.5.8d", f.Page758->SetupBlocks());
  const std::string after = Perf757ReadAll(path);
  for (const char* section : {"7.5.7(1)d", "7.5.9d"}) {
    // Without this, two missing sections would compare as equal.
    ASSERT_FALSE(Perf757SetupText(before, section).empty()) << section;
    EXPECT_EQ(Perf757SetupText(after, section), Perf757SetupText(before, section)) << section;
  }
  const TFastIni ini(path);
  // Keys are Cell[column][row], so the certified value typed in row 4 of column 3 is found here.
  EXPECT_EQ(ini.ReadString("7.5.7(1)d", "Cell[3][4]", ""), "50.12");
  EXPECT_EQ(ini.ReadString("7.5.8d", "Cell[2][0]", ""), "20.04");
  EXPECT_EQ(ini.ReadString("7.5.9d", "Cell[11][5]", ""), "91.94");
  // Column 2 isn't part of the page's setup blocks, so it must not reach the file.
  EXPECT_FALSE(ini.ValueExists("7.5.9d", "Cell[2][0]"));
}

TEST(Perf757Setup, RecallReadsOnlyThePagesBlockAndAFileWithoutItChangesNothing) {
  TPerf757Fixture f;
  const std::string path = f.Dir.Path("line.dat");
  {
    std::ofstream out(path);
    // Only the first key of the section lies in a cell that is checked as recalled; the 99 belongs
    // to a column outside the block and must be ignored.
    out << "[7.5.7(2)d]\nCell[1][7]=-241.5\nCell[3][7]=99\nCell[1][40]=5\n[7.5.8d]\nCell[2][0]=20.1\n";
  }
  ASSERT_TRUE(RecallPerfSetupFile(path, "7.5.7(2)d", f.Page757b->SetupBlocks()));
  TTableGridModel& g = f.Page757b->Grid();
  EXPECT_EQ(g.GetCell(TPerf757b::cLine, 7), "-241.5");
  EXPECT_EQ(g.GetCell(TPerf757b::cLine, 2), "");  // absent keys give empty cells
  EXPECT_EQ(g.GetCell(TPerf757b::cS21With, 7), "");

  // The file has no section for this page, so the recall must fail and leave the value 12 in place
  // instead of emptying it.
  f.Page759->Grid().SetCell(TPerf759::cNominalPhase, 0, "12");
  EXPECT_FALSE(RecallPerfSetupFile(path, "7.5.9d", f.Page759->SetupBlocks()));
  EXPECT_EQ(f.Page759->Grid().GetCell(TPerf759::cNominalPhase, 0), "12");
  EXPECT_EQ(f.Page759->Grid().GetCell(TPerf759::cFreq, 0), "14.9239");
  // A missing file is reported in the same way as a missing section.
  EXPECT_FALSE(RecallPerfSetupFile(f.Dir.Path("missing.dat"), "7.5.8d", f.Page758->SetupBlocks()));
}

TEST(Perf757Setup, FullTablesSectionKeepsFrequenciesAndPhasesOnly) {
  TPerf757Fixture f;
  const std::string path = f.Dir.Path("full.dat");
  // Results are cleared first: the frequencies and phases count as equipment data and must survive
  // that to be saved.
  f.Report->ClearResults();
  SavePerfSetupFile(path, "7.5.9sd", f.Page759s->SetupBlocks());
  const TFastIni ini(path);
  EXPECT_EQ(ini.ReadString("7.5.9sd", "Cell[0][12]", ""), "3135.533");
  EXPECT_EQ(ini.ReadString("7.5.9sd", "Cell[11][0]", ""), "-93.263");
  EXPECT_FALSE(ini.ValueExists("7.5.9sd", "Cell[1][0]"));
}

}  // namespace
