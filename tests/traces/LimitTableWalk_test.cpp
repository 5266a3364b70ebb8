// A limit or ripple table in a section as a writer left it is read in one walk; any other
// section by lookups. Whichever way, the rows must be those the lookups give: each case
// loads a section and, into an equal table, the section written in order that the lookups
// read the same way, and compares the rows. Each is loaded from a store filled in memory
// and from a file, whose loaded lines the store keeps where the file's bytes lie.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "tests/support/TempDir.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

namespace limit_table_walk {
namespace {

// The keys of one table kind: the count, the type, the value columns in their order.
struct TKind {
  const char* Name;
  std::string Count;
  std::string Type;
  std::vector<std::string> Columns;
};

const TKind LimitKind{"limit line", "LimitCount", "LimitType",
                      {"LimitStimulusBeg", "LimitStimulusEnd", "LimitResponseBeg", "LimitResponseEnd"}};
const TKind RippleKind{"ripple limit", "RLimCount", "RLimType", {"RLimStimulusBeg", "RLimStimulusEnd", "RLimValue"}};

std::vector<std::vector<double>> Rows(const TLimitLine& t) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < t.Count(); ++i)
    rows.push_back({static_cast<double>(t.GetType(i)), t.GetStimulusBeg(i), t.GetStimulusEnd(i), t.GetResponseBeg(i),
                    t.GetResponseEnd(i)});
  return rows;
}

std::vector<std::vector<double>> Rows(const TRippleLimit& t) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < t.Count(); ++i)
    rows.push_back({static_cast<double>(t.GetType(i)), t.GetStimulusBeg(i), t.GetStimulusEnd(i), t.GetValue(i)});
  return rows;
}

// A row's lines in the writer's order: the type, then a value per column.
TStrings RowLines(const TKind& kind, int i, int type, const std::vector<std::string>& values) {
  TStrings lines{IndexedKey(kind.Type, i) + "=" + std::to_string(type)};
  for (std::size_t c = 0; c < kind.Columns.size(); ++c)
    lines.push_back(IndexedKey(kind.Columns[c], i) + "=" + values[c % values.size()]);
  return lines;
}

TStrings Join(std::initializer_list<TStrings> parts) {
  TStrings all;
  for (const TStrings& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TStrings Section(const TStrings& lines) { return Join({{"[Trace0]"}, lines}); }

// The lines with the value of one key replaced.
TStrings Replaced(TStrings lines, const std::string& key, const std::string& value) {
  for (std::string& line : lines)
    if (line.rfind(key + "=", 0) == 0) line = key + "=" + value;
  return lines;
}

// The lines with blanks around each key and value, as a hand-edited file may hold them.
TStrings Padded(const TStrings& lines) {
  TStrings padded;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    padded.push_back(" " + line.substr(0, eq) + "\t= " + line.substr(eq + 1) + " ");
  }
  return padded;
}

// A store of the section: filled in memory, or loaded from a file of CR LF lines.
std::unique_ptr<TFastIni> Store(const TStrings& lines, bool fromFile) {
  if (!fromFile) {
    auto ini = std::make_unique<TFastIni>("");
    ini->SetStrings(Section(lines));
    return ini;
  }
  static TTempDir dir;
  std::string text;
  for (const std::string& line : Section(lines)) text += line + "\r\n";
  WriteBytes(dir.Path("table.ini"), text);
  return std::make_unique<TFastIni>(dir.Path("table.ini"));
}

template <class TTable>
std::vector<std::vector<double>> Load(const TKind& kind, const TStrings& lines, bool fromFile) {
  TTable table(nullptr);
  // The rows before the load: a missing key reads its row's current value.
  TFastIni before("");
  before.SetStrings(Section(Join({{kind.Count + "=2"}, RowLines(kind, 0, 2, {"5000000", "6000000", "-7"}),
                                  RowLines(kind, 1, 1, {"8000000", "9000000", "-11"})})));
  table.LoadFromIni(before, "Trace0");
  table.LoadFromIni(*Store(lines, fromFile), "Trace0");
  return Rows(table);
}

struct TCase {
  const char* Name;
  TStrings Given;
  TStrings InOrder;
  // Whether a load by name takes it: a count, every key of the rows it names, and no row
  // past them.
  bool Whole = true;
};

std::vector<TCase> Cases(const TKind& k) {
  const TStrings count2{k.Count + "=2"};
  const TStrings row0 = RowLines(k, 0, 1, {"1234567890", "2e9", "-20.5"});
  const TStrings row1 = RowLines(k, 1, 2, {"3e9", "4e9", "-3.25"});
  const TStrings inOrder = Join({count2, row0, row1});
  const std::string beg0 = IndexedKey(k.Columns[0], 0);
  const std::string end0 = IndexedKey(k.Columns[1], 0);
  // Row 0 with its begin and end keys swapped.
  TStrings swapped = row0;
  std::swap(swapped[1], swapped[2]);
  // Row 1 without its last key, and with the value row 1 held before the load there.
  const TStrings row1Short(row1.begin(), row1.end() - 1);
  const TStrings row1Kept =
      Replaced(row1, IndexedKey(k.Columns.back(), 1), k.Columns.size() == 4 ? "8000000" : "-11");
  // Row 2 without its type.
  const TStrings row2 = RowLines(k, 2, 1, {"1e9"});
  const TStrings row2Untyped(row2.begin() + 1, row2.end());
  return {
      {"in order among other keys", Join({{"ShowLimit=1"}, count2, row0, {"Other=3"}, row1, {"Last=1"}}), inOrder},
      {"rows out of order", Join({count2, row1, row0}), inOrder},
      {"a row's keys out of order", Join({count2, swapped, row1}), inOrder},
      {"the count after the rows", Join({row0, row1, count2}), inOrder},
      {"a key repeated later wins", Join({count2, row0, row1, {beg0 + "=1.5e9"}}),
       Join({count2, Replaced(row0, beg0, "1.5e9"), row1})},
      {"a key repeated earlier loses", Join({count2, {beg0 + "=7e9"}, row0, row1}), inOrder},
      {"a whole row twice", Join({count2, row0, row1, row0}), inOrder},
      {"a missing key reads the row's current value", Join({count2, row0, row1Short}), Join({count2, row0, row1Kept}),
       false},
      {"the same out of order, another key twice", Join({count2, row1Short, row0, {row0.back()}}),
       Join({count2, row0, row1Kept}), false},
      {"a missing key of a new row reads zero", Join({{k.Count + "=3"}, row0, row1, row2Untyped}),
       Join({{k.Count + "=3"}, row0, row1, RowLines(k, 2, 0, {"1e9"})}), false},
      {"an unreadable value keeps the current one", Join({count2, Replaced(row0, beg0, "abc"), row1}),
       Join({count2, Replaced(row0, beg0, "5000000"), row1})},
      {"keys that only look like the table's are none of its",
       Join({count2, row0, {IndexedKey(k.Type, 0) + "x=2", k.Type + "[01]=0", k.Type + "[-1]=2"}, row1}), inOrder},
      {"a count beyond the bound is cut to the rows present", Join({{k.Count + "=20000"}, row0, row1}), inOrder, false},
      {"the same with the rows out of order", Join({{k.Count + "=20000"}, row1, row0}), inOrder, false},
      {"the same with a half row", Join({{k.Count + "=20000"}, row0, row1, {IndexedKey(k.Type, 2) + "=1"}}),
       Join({{k.Count + "=3"}, row0, row1, {IndexedKey(k.Type, 2) + "=1"}}), false},
      {"a key with a leading zero counts as present beyond the bound",
       Join({{k.Count + "=20000"}, row0, row1, {k.Type + "[05]=1"}}), Join({{k.Count + "=6"}, row0, row1}), false},
      {"rows past the count are never read", Join({count2, row0, row1, RowLines(k, 2, 2, {"1"})}), inOrder, false},
      {"a count given twice: the later wins", Join({count2, row0, row1, {k.Count + "=1"}}), Join({{k.Count + "=1"}, row0}),
       false},
      {"a key given twice in a row", Join({count2, row0, {row0.back()}, row1}), inOrder},
      {"no count: an empty table", Join({row0, row1}), {}, false},
      {"a negative count: an empty table", Join({{k.Count + "=-2"}, row0, row1}), {}, false},
      {"blanks around keys and values", Join({count2, Padded(row0), row1}), inOrder},
      {"a comment and a blank line amid the rows", Join({count2, row0, {"; note", ""}, row1}), inOrder},
      {"an end below its begin moves the begin, in either order",
       Join({count2, Replaced(Replaced(row0, beg0, "5e9"), end0, "2e9"), row1}),
       Join({count2, Replaced(Replaced(row0, beg0, "2e9"), end0, "2e9"), row1})},
  };
}

template <class TTable>
void ExpectSameRows(const TKind& kind) {
  for (const TCase& c : Cases(kind)) {
    SCOPED_TRACE(std::string(kind.Name) + ": " + c.Name);
    const auto inOrder = Load<TTable>(kind, c.InOrder, false);
    EXPECT_EQ(Load<TTable>(kind, c.Given, false), inOrder);
    EXPECT_EQ(Load<TTable>(kind, c.Given, true), inOrder) << "from a file";
    EXPECT_EQ(Load<TTable>(kind, c.InOrder, true), inOrder) << "in order, from a file";
  }
}

TEST(LimitTableWalkTest, LimitLineSectionsInAndOutOfOrderLoadTheSameRows) { ExpectSameRows<TLimitLine>(LimitKind); }

// A load by name reads the same rows from a whole table, in any order; a table short of a
// key its count names, or without a count, is refused, also where the missing key shows
// only as the rows are read, and the table keeps its rows without a change notified.
template <class TTable>
void ExpectWholeRowsOrNone(const TKind& kind) {
  static TTempDir dir;
  const std::string path = dir.Path("named");
  for (const TCase& c : Cases(kind)) {
    SCOPED_TRACE(std::string(kind.Name) + ": " + c.Name);
    std::string text = std::string("[") + TTable::FileSection + "]\r\n";
    for (const std::string& line : c.Given) text += line + "\r\n";
    WriteBytes(path, text);
    TTable table(nullptr);
    TFastIni before("");
    before.SetStrings(Section(Join({{kind.Count + "=2"}, RowLines(kind, 0, 2, {"5000000", "6000000", "-7"}),
                                    RowLines(kind, 1, 1, {"8000000", "9000000", "-11"})})));
    table.LoadFromIni(before, "Trace0");
    const auto rowsBefore = Rows(table);
    int changes = 0;
    table.OnChange = [&changes](TObject*) { ++changes; };
    try {
      table.LoadFromNamedFile(path);
      EXPECT_TRUE(c.Whole) << "taken";
      EXPECT_EQ(Rows(table), Load<TTable>(kind, c.InOrder, false));
    } catch (const EFileRefused& e) {
      EXPECT_FALSE(c.Whole) << e.what();
      EXPECT_EQ(Rows(table), rowsBefore);
      EXPECT_EQ(changes, 0);
    }
  }
}

TEST(LimitTableWalkTest, ALoadByNameTakesTheSameRowsOrNone) {
  ExpectWholeRowsOrNone<TLimitLine>(LimitKind);
  ExpectWholeRowsOrNone<TRippleLimit>(RippleKind);
}

TEST(LimitTableWalkTest, RippleLimitSectionsInAndOutOfOrderLoadTheSameRows) {
  ExpectSameRows<TRippleLimit>(RippleKind);
}

// The walk hands its values to the setters, which round the stimulus to six digits as for
// an edit, whichever way the section is read.
TEST(LimitTableWalkTest, LoadedStimulusIsRoundedAsTheSettersRoundIt) {
  for (const bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder ? "walked" : "looked up");
    const TStrings row0 = RowLines(LimitKind, 0, 1, {"1234567890", "2345678901.5", "-20.5"});
    const TStrings row1 = RowLines(LimitKind, 1, 2, {"3e9", "4e9", "-3.25"});
    const auto rows = Load<TLimitLine>(LimitKind,
                                       inOrder ? Join({{"LimitCount=2"}, row0, row1}) : Join({{"LimitCount=2"}, row1, row0}),
                                       true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], 1.23457e9);
    EXPECT_EQ(rows[0][2], 2.34568e9);
  }
}

}  // namespace
}  // namespace limit_table_walk
