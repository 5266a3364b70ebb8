// Every automation call the bridge makes for its command rows and for the device core, one
// line each: the row's pattern, the path with where each index comes from, the member, its
// kind, each argument's rule with its source, and the reply. However the rows are written,
// the calls they make stay these.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiCommandTable.h"

namespace {

// The text is joined straight onto the step's name, so a step without an index adds nothing. With
// Value 0, a suffix gives "(#0)" and a suffix less one "(#0-1)"; a constant 1 gives "(1)" without
// the "#", so a fixed index never reads as a suffix position.
std::string DumpIndex(const ScpiIndex& index) {
  switch (index.From) {
    case ScpiFrom::None: return "";
    case ScpiFrom::Suffix: return "(#" + std::to_string(index.Value) + ")";
    case ScpiFrom::SuffixMinus1: return "(#" + std::to_string(index.Value) + "-1)";
    case ScpiFrom::Constant: return "(" + std::to_string(index.Value) + ")";
  }
  // Reached only by a value outside the cases above; the mark then shows up as a difference from
  // the golden line.
  return "(?)";
}

const char* DumpRule(ScpiRule rule) {
  switch (rule) {
    case ScpiRule::Signed: return "Signed";
    case ScpiRule::Magnitude: return "Magnitude";
    case ScpiRule::Double: return "Double";
    case ScpiRule::Number: return "Number";
    case ScpiRule::Boolean: return "Boolean";
    case ScpiRule::Keyword: return "Keyword";
    case ScpiRule::Text: return "Text";
    case ScpiRule::RealList: return "RealList";
    case ScpiRule::IntPair: return "IntPair";
    case ScpiRule::Suffix: return "Suffix";
    case ScpiRule::Constant: return "Constant";
    case ScpiRule::MagnitudePair: return "MagnitudePair";
  }
  return "?";
}

// What Source means depends on the rule: a suffix position for Suffix ("#"), the value itself for
// Constant (bare), otherwise a parameter's position ("p"). Second is the other parameter of a
// pair, but for Suffix any value other than 0 means one is subtracted.
std::string DumpArgument(const ScpiArgument& a) {
  std::string text = DumpRule(a.Rule);
  switch (a.Rule) {
    case ScpiRule::Suffix:
      return text + " #" + std::to_string(a.Source) + (a.Second != 0 ? "-1" : "");
    case ScpiRule::Constant: return text + " " + std::to_string(a.Source);
    case ScpiRule::IntPair:
    case ScpiRule::MagnitudePair:
      return text + " p" + std::to_string(a.Source) + ",p" + std::to_string(a.Second);
    case ScpiRule::Keyword: {
      // The words keep their table order, so reordering them changes the line: Source 0 with INT,
      // EXT and MAN gives "Keyword p0 INT,EXT,MAN".
      text += " p" + std::to_string(a.Source) + " ";
      for (std::size_t i = 0; i < a.Keywords.size(); ++i) text += (i ? "," : "") + a.Keywords[i];
      return text;
    }
    default: return text + " p" + std::to_string(a.Source);
  }
}

const char* DumpKind(TMemberKind kind) {
  switch (kind) {
    case TMemberKind::Get: return "get";
    case TMemberKind::Put: return "put";
    case TMemberKind::Method: return "method";
  }
  return "?";
}

const char* DumpReply(ScpiReply reply) {
  switch (reply) {
    case ScpiReply::None: return "-";
    case ScpiReply::Integer: return "Integer";
    case ScpiReply::Unsigned: return "Unsigned";
    case ScpiReply::Register16: return "Register16";
    case ScpiReply::Real: return "Real";
    case ScpiReply::Boolean: return "Boolean";
    case ScpiReply::Text: return "Text";
    case ScpiReply::RealArray: return "RealArray";
    case ScpiReply::RealArrayAscii: return "RealArrayAscii";
    case ScpiReply::IntegerList: return "IntegerList";
    case ScpiReply::StringList: return "StringList";
  }
  return "?";
}

// A step A with constant index 1, member B, kind Put, one Signed argument from parameter 0 and no
// reply give the pattern followed by " | A(1).B | put | Signed p0 | -".
std::string DumpLine(const std::string& prefix, const ScpiRowDescriptor& d) {
  std::string path;
  for (const ScpiStep& step : d.Path) path += step.Name + DumpIndex(step.Index) + ".";
  std::string args;
  for (std::size_t i = 0; i < d.Args.size(); ++i) args += (i ? "; " : "") + DumpArgument(d.Args[i]);
  // The row's number is its position in the table and is not checked here, so it must lie inside
  // the table.
  const ScpiCommandRow& row = ScpiCommandTable[static_cast<std::size_t>(d.Row)];
  return prefix + std::string(row.Pattern) + " | " + path + d.Member + " | " + DumpKind(d.Kind) + " | " + args +
         " | " + DumpReply(d.Reply);
}

std::vector<std::string> Dump() {
  // Each row has one descriptor: the order of the rows is the order of the dump.
  const std::vector<ScpiRowDescriptor> all = AllRowDescriptors();
  // The pointers refer into the vector above, which must stay alive and unchanged until the lines
  // are built.
  std::vector<const ScpiRowDescriptor*> rows;
  for (const ScpiRowDescriptor& d : all) rows.push_back(&d);
  // std::sort may swap equal elements, so two descriptors of one row would have no fixed order.
  std::sort(rows.begin(), rows.end(), [](const ScpiRowDescriptor* a, const ScpiRowDescriptor* b) { return a->Row < b->Row; });
  std::vector<std::string> lines;
  for (const ScpiRowDescriptor* d : rows) lines.push_back(DumpLine("", *d));
  // Device calls follow in their own order, unsorted; the prefix tells them from a command row
  // with the same pattern.
  for (const ScpiRowDescriptor& d : DeviceCallDescriptors()) lines.push_back(DumpLine("device ", d));
  return lines;
}

TEST(DescriptorDump, EveryRowMakesTheRecordedCall) {
  const std::string path = std::string(KVEZO_BRIDGE_TESTS_DIR) + "/Descriptors.golden";
  const std::vector<std::string> got = Dump();
  // The dump is written before the comparison, so it is there even when the golden file is absent
  // or differs. The stream closes with this block: a variable naming the golden file itself
  // replaces it, "#" lines included, and the test then compares the dump with itself.
  if (const char* out = std::getenv("KVEZO_WRITE_DESCRIPTOR_DUMP")) {
    std::ofstream file(out);
    for (const std::string& line : got) file << line << '\n';
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') expected.push_back(line);
  // The loop below indexes both lists by one counter, so unequal sizes must end the test here. The
  // number it reports counts calls, since blank and "#" lines were skipped.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
}

}  // namespace
