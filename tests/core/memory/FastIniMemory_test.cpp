// The memory a store takes while it loads a hostile file and answers reads: at most about
// 128 bytes per file line plus twice the file, whatever the lines hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "core/FastIni.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TempDir.h"

namespace {

// With two-byte lines the file holds about 5.2 million of them, so the bound is some 671 MB for
// the lines plus 21 MB for twice the file.
constexpr std::size_t FileBytes = 10u << 20;
constexpr std::size_t BytesPerLine = 128;

// Repeats line(i) until the text holds FileBytes bytes.
std::string Repeat(const std::function<std::string(std::size_t)>& line, std::size_t& lines) {
  std::string text;
  // The loop passes FileBytes by less than one line, and the longest tail has 12 bytes, so with 64
  // spare bytes neither makes the string grow again.
  text.reserve(FileBytes + 64);
  // The count left in lines is of calls, not of file lines: "[A]" with its key is one call and two
  // lines, while ";" CR and the LF of the next call join into one line.
  for (lines = 0; text.size() < FileBytes; ++lines) text += line(lines);
  return text;
}

// Lines ended by CR, LF or CR LF, and a last one without its end.
std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR before an LF is left for the LF to count. In "a", CR LF, "b", CR, "c" the LF gives one,
    // the lone CR a second, and the return adds a third for the unended "c".
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
  return lines + (!text.empty() && text.back() != '\n' && text.back() != '\r');
}

// Read and Expected get the number of Line calls, the tail not included, so Line saw the indexes 0
// to lines - 1. Comparing their texts keeps a store from meeting the bound by losing what the file
// holds.
struct TMemoryCase {
  const char* Name;
  std::function<std::string(std::size_t)> Line;
  std::string Tail;  // appended once after the repeated lines
  std::function<std::string(TFastIni&, std::size_t lines)> Read;
  std::function<std::string(std::size_t lines)> Expected;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure, not the
// bytes of the struct.
void PrintTo(const TMemoryCase& c, std::ostream* out) { *out << c.Name; }

// One case per file: each loads and counts ten megabytes, a long while under the
// sanitizers, so the suite's shards share them out.
const TMemoryCase Cases[] = {
    {"repeated empty headers, CR LF", [](std::size_t) { return "[]\r\n"; }, "[]\r\nk=last\r\n",
     [](TFastIni& ini, std::size_t) {
       // The names and the first read describe the file as loaded, so they are taken before the
       // erase. Afterwards the key must be gone while the section is still expected to exist.
       TStrings names;
       ini.ReadSections(names);
       std::string r = std::to_string(names.size()) + " " + ini.ReadString("", "k", "-");
       ini.EraseSection("");
       return r + " " + ini.ReadString("", "k", "-") + (ini.SectionExists("") ? " exists" : " gone");
     },
     [](std::size_t n) { return std::to_string(n + 1) + " last - exists"; }},
    {"repeated empty headers, LF only", [](std::size_t) { return "[]\n"; }, "",
     [](TFastIni& ini, std::size_t) {
       return std::string(ini.SectionExists("") ? "exists " : "none ") + ini.ReadString("", "k", "-");
     },
     [](std::size_t) { return std::string("exists -"); }},
    {"a repeated header, each with a key", [](std::size_t i) { return "[A]\nx=" + std::to_string(i % 10) + "\n"; }, "",
     [](TFastIni& ini, std::size_t) { return ini.ReadString("A", "x", "-"); },
     [](std::size_t n) { return std::to_string((n - 1) % 10); }},
    {"distinct short headers", [](std::size_t i) { return "[" + std::to_string(i) + "]\n"; }, "[7]\nk=v\n",
     [](TFastIni& ini, std::size_t n) {
       // Headers run from 0 to n - 1, so n - 1 must be found and n must not. The key stands under
       // a second [7] at the file's end and must still be read.
       return ini.ReadString("7", "k", "-") + (ini.SectionExists(std::to_string(n - 1)) ? " last" : " none") +
              (ini.SectionExists(std::to_string(n)) ? " beyond" : "");
     },
     [](std::size_t) { return std::string("v last"); }},
    {"one section of short raw lines", [](std::size_t i) { return i == 0 ? "[S]\n" : "a\n"; }, "",
     [](TFastIni& ini, std::size_t) {
       // A line without "=" counts among the section's values but is no key, so reading "a" gives
       // the default. One call made the header, hence n - 1 values.
       TStrings values;
       ini.ReadSectionValues("S", values);
       return std::to_string(values.size()) + ini.ReadString("S", "a", "-");
     },
     [](std::size_t n) { return std::to_string(n - 1) + "-"; }},
    {"one section of repeated short keys", [](std::size_t i) { return i == 0 ? "[S]\n" : "k=" + std::to_string(i % 7) + "\n"; },
     "", [](TFastIni& ini, std::size_t) { return ini.ReadString("S", "k", "-"); },
     [](std::size_t n) { return std::to_string((n - 1) % 7); }},
    {"blank and comment lines only", [](std::size_t i) { return i % 2 ? "\n" : ";\r"; }, "",
     [](TFastIni& ini, std::size_t) { return std::to_string(ini.SectionExists("") + ini.GetStrings().size()); },
     [](std::size_t) { return std::string("0"); }},
};

class FastIniMemory : public ::testing::TestWithParam<TMemoryCase> {};

TEST_P(FastIniMemory, HostileFilesStayWithinTheirBound) {
  const TMemoryCase& c = GetParam();
  TTempDir dir;
  std::size_t lines = 0;
  std::string text = Repeat(c.Line, lines);
  text += c.Tail;
  // Size and line count are taken while the text is still there; it is emptied before the counting
  // starts.
  const std::size_t fileSize = text.size();
  const std::size_t fileLines = LineCount(text);
  WriteBytes(dir.Path("hostile.ini"), text);
  text = std::string();

  std::string read;
  std::size_t peak = 0;
  {
    // Declared before the store, so that loading and everything Read builds fall within the count.
    TAllocationPeak counting;
    TFastIni ini(dir.Path("hostile.ini"));
    read = c.Read(ini, lines);
    peak = counting.PeakBytes();
  }
  EXPECT_EQ(read, c.Expected(lines));
  // For the three-byte line "[]" LF this allows 128 + 2 * 3 = 134 bytes per line.
  const std::size_t bound = BytesPerLine * fileLines + 2 * fileSize;
  EXPECT_LE(peak, bound) << peak / fileLines << " bytes per line, " << fileLines << " lines";
  RecordProperty(c.Name, std::to_string(peak / fileLines) + " bytes per line");
}

INSTANTIATE_TEST_SUITE_P(Files, FastIniMemory, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TMemoryCase>& param) {
                           std::string name;
                           for (const char* p = param.param.Name; *p; ++p) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so spaces and commas are dropped. The cast is needed because
                             // isalnum is undefined for negative values.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// A table read by walking its section, as the table loaders read one that stands in order:
// the store holds the file's bytes and hardly more, nothing per line.
TEST(FastIniWalkMemory, AWalkedTableTakesTheFileAndNoMorePerLine) {
  TTempDir dir;
  std::string text = "[Table]\r\nCount=400000\r\n";
  for (int i = 0; i < 400000; ++i) text += "Point[" + std::to_string(i) + "]=" + std::to_string(i * 0.25) + "\r\n";
  const std::size_t fileSize = text.size();
  WriteBytes(dir.Path("table.ini"), text);
  text = std::string();

  std::size_t lines = 0, bytes = 0, peak = 0;
  {
    TAllocationPeak counting;
    TFastIni ini(dir.Path("table.ini"));
    ini.ForEachSectionValue("Table", [&](std::string_view line) {
      ++lines;
      bytes += line.size();
      return true;
    });
    peak = counting.PeakBytes();
  }
  EXPECT_EQ(lines, 400001u);
  // The header line with its CR LF takes 9 bytes and each walked line loses its 2-byte end, so the
  // views must cover exactly the rest.
  EXPECT_EQ(bytes, fileSize - 9 - 2 * lines);
  // 64 KB over 400001 lines is about 0.16 bytes each, so even one byte kept per line would break
  // the bound. The subtraction runs only on failure, when peak is the larger.
  EXPECT_LE(peak, fileSize + 64 * 1024) << peak - fileSize << " bytes beyond the file";
}

}  // namespace
