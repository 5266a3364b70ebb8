// A table or kit file asked for by name is taken only whole: a file of nothing but blanks is
// the empty table, any other text without its kind's section is refused, and a table whose
// count is no row count or names rows the file lacks (a file cut short) is refused too.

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
      {"its section", "[Table]\r\n", "taken"},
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

// Count=3 and rows of Type[i], Value[i]: refused unless every row the count names is there,
// in the writer's order or not, and the count is a number from 0 to the bound (3 here).
TEST_F(NamedFiles, ATableIsTakenOnlyWithEveryRowItsCountNames) {
  constexpr std::string_view Names[] = {"Type", "Value"};
  const std::string rows = "Type[0]=1\r\nValue[0]=5\r\nType[1]=1\r\nValue[1]=6\r\nType[2]=2\r\nValue[2]=7\r\n";
  const struct {
    const char* Name;
    std::string Section;
    const char* Judged;
  } cases[] = {
      {"whole", "Count=3\r\n" + rows, "taken"},
      {"whole, the count last", rows + "Count=3\r\n", "taken"},
      {"out of order", "Count=3\r\nValue[2]=7\r\nType[2]=2\r\n" + rows.substr(0, 44), "taken"},
      {"no count", rows, "taken"},
      {"count 0", "Count=0\r\n", "taken"},
      {"cut in the last row", "Count=3\r\n" + rows.substr(0, rows.size() - 11), "it holds fewer rows than its count 3"},
      {"cut after two rows", "Count=3\r\n" + rows.substr(0, 44), "it holds fewer rows than its count 3"},
      {"out of order, a row missing", "Count=3\r\nValue[2]=7\r\nType[2]=2\r\nType[0]=1\r\nValue[0]=5\r\n",
       "it holds fewer rows than its count 3"},
      {"a key spelt otherwise", "Count=1\r\nType[00]=1\r\nValue[0]=5\r\n", "it holds fewer rows than its count 1"},
      {"above the bound", "Count=4\r\n" + rows + "Type[3]=1\r\nValue[3]=8\r\n", "its count 4 lies outside 0..3"},
      {"negative", "Count=-1\r\n", "its count -1 lies outside 0..3"},
      {"no number", "Count=three\r\n" + rows, "its count three lies outside 0..3"},
      {"beyond an int", "Count=4294967296\r\n", "its count 4294967296 lies outside 0..3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.Path("t.lim");
    WriteBytes(path, "[Table]\r\n" + c.Section);
    const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, 1 << 20, "Table");
    try {
      CheckWholeTable(*ini, "Table", "Count", Names, 3, path);
      EXPECT_STREQ("taken", c.Judged);
    } catch (const EFileRefused& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path + "\": " + c.Judged);
    }
  }
}

// A count that lies costs no more than the rows there: two billion rows named, one there.
TEST_F(NamedFiles, AHugeCountIsJudgedByTheRowsThere) {
  constexpr std::string_view Names[] = {"Type"};
  const std::string path = Dir.Path("t.lim");
  WriteBytes(path, "[Table]\r\nType[1]=1\r\nType[0]=1\r\nCount=2147483647\r\n");
  const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, 1 << 20, "Table");
  EXPECT_THROW(CheckWholeTable(*ini, "Table", "Count", Names, INT_MAX, path), EFileRefused);
}

}  // namespace
