// A table or kit file asked for by name is taken only whole: a file of nothing but blanks is
// the empty table, any other text without its kind's section is refused, and so is a file
// cut short: inside a line, after its section's header, or with fewer rows than its count
// names. A table whose count is missing or no row count is refused too.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/IniTableWalk.h"
#include "core/Lang.h"
#include "tests/support/TempDir.h"

namespace {

class NamedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lang = std::make_unique<TLang>();
    lang->UsesEnglish = 1;
    TAppContext::Instance().Install(std::move(lang));
  }
  void TearDown() override { TAppContext::Instance().Reset(); }
  // The refusal's text after the file's name, or "taken".
  std::string Judged(const std::string& bytes, TNamedEmpty empty = TNamedEmpty::IsEmptyTable) {
    const std::string path = Dir.Path("t.lim");
    WriteBytes(path, bytes);
    try {
      LoadNamedFile(path, 1 << 20, "Table", empty);
      return "taken";
    } catch (const EFileRefused& e) {
      const std::string text = e.what();
      const std::string head = "Cannot read file \"" + path + "\": ";
      EXPECT_EQ(text.rfind(head, 0), 0u) << text;
      return text.substr(head.size());
    }
  }
  TTempDir Dir;
};

TEST_F(NamedFiles, OnlyAFileOfBlanksIsTheEmptyTable) {
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Judged;
  } cases[] = {
      {"empty", "", "taken"},
      {"blanks and line ends", " \t\r\n\n  \r", "taken"},
      {"a UTF-8 mark and blanks", "\xEF\xBB\xBF \r\n", "taken"},
      {"its section and a line", "[Table]\r\nCount=0\r\n", "taken"},
      {"its section alone", "[Table]\r\n", "it ends after its header [Table]: the file was cut short"},
      {"its section and blank lines", "[Table]\r\n\r\n  \r\n", "it ends after its header [Table]: the file was cut short"},
      {"one comment line", "; nothing\r\n", "it holds no section [Table]"},
      {"one word", "x", "it holds no section [Table]"},
      {"a Touchstone file", "! net\r\n# GHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n", "it holds no section [Table]"},
      {"CSV lines", "Frequency,S11\r\n1e9,0.5\r\n2e9,0.4\r\n", "it holds no section [Table]"},
      {"a blank after a control byte", "\v\r\n", "it holds no section [Table]"},
      {"another section", "[Other]\r\nCount=1\r\n", "it holds no section [Table]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Judged(c.Bytes), c.Judged) << c.Name;
  // A kind with no empty file of its own (a kit) takes no blank file either.
  EXPECT_EQ(Judged("", TNamedEmpty::Refused), "it holds no section [Table]");
  EXPECT_EQ(Judged(" \r\n", TNamedEmpty::Refused), "it holds no section [Table]");
}

// A whole file ends its last line that is not blank with CR LF, as the program writes every
// line, or with LF (another tool's); a file of CR line ends throughout (an old tool's) with
// CR. Anything else is a copy cut inside a line (or between CR and LF), or a line written
// by hand without its end.
TEST_F(NamedFiles, AFileIsTakenOnlyWhenItsLastLineEnds) {
  const std::string head = "[Table]\r\nCount=1\r\n";
  const std::string cut = "it ends inside a line: the file was cut short, or its last line has no line end";
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Judged;
  } cases[] = {
      {"ended", head + "Type[0]=1\r\n", "taken"},
      {"blank lines after", head + "Type[0]=1\r\n\r\n \t\r\n", "taken"},
      {"blanks after", head + "Type[0]=1\r\n  ", "taken"},
      {"blanks before the line end", head + "Type[0]=1  \r\n", "taken"},
      {"LF line ends throughout", "[Table]\nCount=1\nType[0]=1\n", "taken"},
      {"CR line ends throughout", "[Table]\rCount=1\rType[0]=1\r", "taken"},
      {"CR line ends, blank lines after", "[Table]\rCount=1\rType[0]=1\r\r  \r", "taken"},
      {"CR LF lines, the last one doubled CR", head + "Type[0]=1\r\r\n", "taken"},
      {"CR line ends, the last line cut", "[Table]\rCount=1\rType[0]=1", cut},
      {"a lone CR after LF lines", "[Table]\nCount=1\nType[0]=1\r", cut},
      {"a UTF-8 mark", "\xEF\xBB\xBF" + head + "Type[0]=1\r\n", "taken"},
      {"cut inside a value", head + "Type[0]=1", cut},
      {"cut among a value's digits", head + "Type[0]=12", cut},
      {"cut inside a key", head + "Typ", cut},
      {"cut after the equals sign", head + "Type[0]=", cut},
      {"cut between CR and LF", head + "Type[0]=1\r", cut},
      {"a lone LF after CR LF lines", head + "Type[0]=1\n", "taken"},
      {"a lone CR, blanks after", head + "Type[0]=1\r  ", cut},
      {"a comment without its end", head + "; by hand", cut},
      {"a header without its end", head + "[Other]", cut},
      {"cut inside the count line", "[Table]\r\nCou", cut},
      {"cut inside the header's line end", "[Table]\r", cut},
      {"NUL bytes after the last line", head + "Type[0]=1\r\n" + std::string(3, '\0'), cut},
      {"cut inside the header", "[Tab", "it holds no section [Table]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Judged(c.Bytes), c.Judged) << c.Name;
}

// What a load by name of a table of Type[i] and Value[i] under "Count" makes of a section:
// the values it reads, or the refusal's reason. One scan, then the rows read.
class WholeTables : public NamedFiles {
 protected:
  static constexpr std::string_view Names[] = {"Type", "Value"};
  std::string Read(const std::string& section, int maxCount, TCountLine countLine = TCountLine::Always) {
    const std::string path = Dir.Path("t.lim");
    WriteBytes(path, "[Table]\r\n" + section);
    try {
      const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, 1 << 20, "Table");
      const TIndexedRowsScan scan = ScanIndexedRows(*ini, "Table", "Count", Names);
      const int count = WholeTableCount(scan, "Count", countLine, maxCount, path);
      std::string values;
      ReadIndexedRows(
          *ini, "Table", Names, scan, count,
          [&values](int, int, std::string_view value) { values.append(value).append(" "); },
          [&](int, int) { RefuseMissingRows(path, count); });
      return std::to_string(count) + ": " + values;
    } catch (const EFileRefused& e) {
      const std::string text = e.what();
      const std::string head = "Cannot read file \"" + path + "\": ";
      EXPECT_EQ(text.rfind(head, 0), 0u) << text;
      return text.substr(head.size());
    }
  }
};

// Count=3 and rows of Type[i], Value[i]: refused unless every row the count names is there,
// in the writer's order or not, no row past it, and the count is a number from 0 to the
// bound (3 here).
// Rows are read in row order wherever they stand, the later of two lines of a key winning.
TEST_F(WholeTables, ATableIsTakenOnlyWithEveryRowItsCountNames) {
  const std::string rows = "Type[0]=1\r\nValue[0]=5\r\nType[1]=1\r\nValue[1]=6\r\nType[2]=2\r\nValue[2]=7\r\n";
  const std::string fewer = "it holds fewer rows than its count 3";
  const struct {
    const char* Name;
    std::string Section;
    std::string Read;
  } cases[] = {
      {"whole", "Count=3\r\n" + rows, "3: 1 5 1 6 2 7 "},
      {"whole, the count last", rows + "Count=3\r\n", "3: 1 5 1 6 2 7 "},
      {"out of order", "Count=3\r\nValue[2]=7\r\nType[2]=2\r\n" + rows.substr(0, 46), "3: 1 5 1 6 2 7 "},
      {"column by column", "Count=3\r\nType[0]=1\r\nType[1]=1\r\nType[2]=2\r\nValue[0]=5\r\nValue[1]=6\r\nValue[2]=7\r\n",
       "3: 1 5 1 6 2 7 "},
      {"a key twice", "Count=3\r\n" + rows + "Value[1]=9\r\n", "3: 1 5 1 9 2 7 "},
      {"fewer rows than written", "Count=2\r\n" + rows, "its count 2 names fewer rows than it holds: 3"},
      {"fewer rows than written, out of order", "Count=2\r\nValue[2]=7\r\nType[2]=2\r\n" + rows.substr(0, 46),
       "its count 2 names fewer rows than it holds: 3"},
      {"a key of a row past the count", "Count=3\r\n" + rows + "Value[3]=8\r\n",
       "its count 3 names fewer rows than it holds: 4"},
      {"rows without their count 0", "Count=0\r\n" + rows, "its count 0 names fewer rows than it holds: 3"},
      {"count 0", "Count=0\r\n", "0: "},
      {"no count", rows, "it holds no count Count"},
      {"no count, another key", "Other=1\r\n", "it holds no count Count"},
      {"cut inside the last row", "Count=3\r\n" + rows.substr(0, rows.size() - 11),
       "it ends inside a line: the file was cut short, or its last line has no line end"},
      {"cut after two rows and a half", "Count=3\r\n" + rows.substr(0, 57), fewer},
      {"cut after two rows", "Count=3\r\n" + rows.substr(0, 46), fewer},
      {"out of order, a row missing", "Count=3\r\nValue[2]=7\r\nType[2]=2\r\nType[0]=1\r\nValue[0]=5\r\n", fewer},
      {"out of order, a key missing in the last row", "Count=3\r\nValue[2]=7\r\n" + rows.substr(0, 46), fewer},
      {"out of order, a key missing, another twice", "Count=3\r\nValue[2]=7\r\nValue[2]=8\r\n" + rows.substr(0, 46),
       fewer},
      {"a key spelt otherwise", "Count=1\r\nType[00]=1\r\nValue[0]=5\r\n", "it holds fewer rows than its count 1"},
      {"above the bound", "Count=4\r\n" + rows + "Type[3]=1\r\nValue[3]=8\r\n", "its count 4 lies outside 0..3"},
      {"negative", "Count=-1\r\n", "its count -1 lies outside 0..3"},
      {"no number", "Count=three\r\n" + rows, "its count three lies outside 0..3"},
      {"beyond an int", "Count=4294967296\r\n", "its count 4294967296 lies outside 0..3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Section, 3), c.Read) << c.Name;
}

// Where a saver writes the count only with its rows, a section of its other keys alone is
// the table of no rows; rows without the count are still refused.
TEST_F(WholeTables, ACountWrittenOnlyWithRowsMayBeMissingWithoutThem) {
  EXPECT_EQ(Read("ListPower=1\r\n", 3, TCountLine::WithRows), "0: ");
  EXPECT_EQ(Read("Type[0]=1\r\nValue[0]=5\r\n", 3, TCountLine::WithRows), "it holds no count Count");
  EXPECT_EQ(Read("ListPower=1\r\n", 3, TCountLine::Always), "it holds no count Count");
}

// A count that lies costs no more than the rows there: two billion rows named, with one or
// two there, or one far out, is refused before any row is read.
TEST_F(WholeTables, AHugeCountIsJudgedByTheRowsThere) {
  const std::string fewer = "it holds fewer rows than its count 2147483647";
  EXPECT_EQ(Read("Type[1]=1\r\nValue[1]=1\r\nType[0]=1\r\nValue[0]=1\r\nCount=2147483647\r\n", INT_MAX), fewer);
  EXPECT_EQ(Read("Count=2147483647\r\nType[2147483646]=1\r\nValue[2147483646]=1\r\n", INT_MAX), fewer);
  EXPECT_EQ(Read("Count=2147483647\r\nType[0]=1\r\nValue[0]=1\r\n", INT_MAX), fewer);
}

}  // namespace
