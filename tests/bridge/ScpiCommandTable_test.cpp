// The command table holds together: its patterns keep the syntax the matcher relies on,
// its slots the order the parameter parser relies on, and every way of writing a row's
// header reaches that row with its suffixes, unless an earlier row takes it on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParser.h"
#include "tests/support/ScpiExpansions.h"

namespace {

TEST(ScpiCommandTable, PatternsAndSlotsFollowTheTableRules) {
  for (std::size_t i = 0; i < ScpiCommandTable.size(); ++i) {
    const ScpiCommandRow& row = ScpiCommandTable[i];
    const std::string_view p = row.Pattern;
    SCOPED_TRACE(std::string(p));
    EXPECT_EQ(row.Index, static_cast<int>(i));
    ASSERT_FALSE(p.empty());
    EXPECT_LE(CountOf(p, '#'), 3);
    // An optional part opens with ":" and closes before the next one opens.
    bool open = false;
    for (std::size_t j = 0; j < p.size(); ++j) {
      if (p[j] == '[') {
        EXPECT_FALSE(open);
        EXPECT_TRUE(j + 1 < p.size() && p[j + 1] == ':');
        open = true;
      } else if (p[j] == ']') {
        EXPECT_TRUE(open);
        open = false;
      }
    }
    EXPECT_FALSE(open);
    EXPECT_EQ(p.find('?'), p.find_last_of('?')) << "a '?' only at the end";
    if (p.find('?') != std::string_view::npos) {
      EXPECT_EQ(p.back(), '?');
    }

    const int slots = row.SlotCount();
    EXPECT_LE(slots, 4);
    for (int k = slots; k < 4; ++k) EXPECT_EQ(row.Slots[static_cast<std::size_t>(k)].Type, ScpiSlotType::None);
    for (int k = 0; k + 1 < slots; ++k) EXPECT_NE(row.Slots[static_cast<std::size_t>(k)].Type, ScpiSlotType::List);

    for (int k = 0; k < slots; ++k) {
      const ScpiSlot& slot = row.Slots[static_cast<std::size_t>(k)];
      if (slot.Type != ScpiSlotType::Choice) continue;
      std::string_view items = slot.Choices;
      while (!items.empty()) {
        const std::string_view item = items.substr(0, items.find('|'));
        items.remove_prefix(std::min(items.size(), item.size() + 1));
        for (ScpiForm form : {ScpiForm::Short, ScpiForm::Long, ScpiForm::Mixed}) {
          const std::string written = ScpiHeaderText(item, form, 0, {});
          std::array<std::uint32_t, 3> suffixes{1, 1, 1};
          int suffixIndex = 0;
          EXPECT_TRUE(MatchPattern(item, {}, written, true, suffixes, suffixIndex)) << written;
        }
      }
    }
  }
}

// A row's name is its pattern's keywords joined by "_", optional ones kept and "#" dropped,
// "*" written "Common_" and "_Q" after a query; no two rows share one.
std::string NameOfPattern(std::string_view pattern) {
  std::string name;
  if (pattern.front() == '*') {
    name = "Common_";
    pattern.remove_prefix(1);
  }
  const bool query = pattern.back() == '?';
  if (query) pattern.remove_suffix(1);
  bool separate = false;
  for (char c : pattern) {
    if (c == ':' || c == '[' || c == ']') {
      separate = !name.empty() && name.back() != '_';
      continue;
    }
    if (c == '#') continue;
    if (separate) name += '_';
    separate = false;
    name += c;
  }
  return query ? name + "_Q" : name;
}

TEST(ScpiCommandTable, EveryRowIsNamedAfterItsPattern) {
  std::set<std::string_view> names;
  for (const ScpiCommandRow& row : ScpiCommandTable) {
    EXPECT_EQ(row.NameText, NameOfPattern(row.Pattern)) << row.Pattern;
    EXPECT_EQ(RowIndex(row.Name), static_cast<std::size_t>(row.Index)) << row.Pattern;
    EXPECT_TRUE(names.insert(row.NameText).second) << row.NameText;
  }
  EXPECT_EQ(names.size(), ScpiCommandCount);
  EXPECT_EQ(CommandRow(Row::MMEMory_TRANsfer_Q).Pattern, "MMEMory:TRANsfer?");
  EXPECT_EQ(CommandRow(Row::SENSe_FREQuency_STARt_Q).Pattern, "SENSe#:FREQuency:STARt?");
  EXPECT_EQ(CommandRow(Row::Common_IDN_Q).Pattern, "*IDN?");
}

// Expansions an earlier row takes by design: "[:FIXed]" left out is "[:CW]" left out.
struct Taken {
  int Row;
  unsigned Omitted;
  int By;
};
constexpr std::array<Taken, 2> TakenByEarlierRows{{{121, 1, 119}, {122, 1, 120}}};

int ExpectedRow(const ScpiExpansion& e, std::array<int, TakenByEarlierRows.size()>& used) {
  for (std::size_t n = 0; n < TakenByEarlierRows.size(); ++n) {
    const Taken& t = TakenByEarlierRows[n];
    if (t.Row == e.Row && (e.Omitted & t.Omitted) == t.Omitted) {
      ++used[n];
      return t.By;
    }
  }
  return e.Row;
}

TEST(ScpiCommandTable, EveryExpansionOfEveryRowReachesItsRow) {
  ScpiParser indexed;
  ScpiParser plain(ScpiParser::Walk::Plain);
  std::size_t count = 0;
  std::array<int, TakenByEarlierRows.size()> used{};
  for (const ScpiExpansion& e : ScpiExpandTable()) {
    ++count;
    for (ScpiParser* parser : {&indexed, &plain}) {
      ScpiUnit unit;
      std::size_t cursor = 0;
      const int code = parser->ParseMessageUnit(e.Text, cursor, true, unit);
      ASSERT_EQ(code, 0) << e.Text;
      ASSERT_EQ(static_cast<int>(RowIndex(unit.Row)), ExpectedRow(e, used)) << e.Text;
      EXPECT_EQ(unit.Suffixes, e.Suffixes) << e.Text;
      EXPECT_EQ(cursor, e.Text.size());
    }
  }
  EXPECT_GT(count, 511u * 3);
  // An entry nothing needs any more hides the next transcription slip.
  for (int n : used) EXPECT_GT(n, 0);
}

}  // namespace
