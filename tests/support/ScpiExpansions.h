#pragma once
// Every way a controller may write the header of a command row: short, long and mixed-case
// forms, each optional part written or left out, each "#" left out or written as 1, 16 and
// "016", followed by the least valid parameter text for the row's slots. Shared by the
// table's tests, the fuzz seeds and the benchmark.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ScpiCommandTable.h"

struct ScpiExpansion {
  std::string Text;
  int Row = 0;
  std::array<std::uint32_t, 3> Suffixes{1, 1, 1};
  // Bit n set: the n-th optional part of the pattern was left out.
  unsigned Omitted = 0;
};

enum class ScpiForm { Short, Long, Mixed };

inline int CountOf(std::string_view pattern, char c) {
  int n = 0;
  for (char p : pattern) n += p == c;
  return n;
}

// The header of a pattern in one form; `written` has bit n set for each optional part
// written, `suffix[n]` the text of the n-th "#".
inline std::string ScpiHeaderText(std::string_view pattern, ScpiForm form, unsigned written,
                                  const std::array<std::string_view, 3>& suffix) {
  std::string text;
  int optional = -1;
  bool skipping = false;
  int mark = 0;
  bool lower = true;
  for (char c : pattern) {
    if (c == '[') {
      ++optional;
      skipping = ((written >> optional) & 1) == 0;
      continue;
    }
    if (c == ']') {
      skipping = false;
      continue;
    }
    if (skipping) continue;
    if (c == '#') {
      text += suffix[static_cast<std::size_t>(mark++)];
      continue;
    }
    const bool tail = c >= 'a' && c <= 'z';
    if (tail && form == ScpiForm::Short) continue;
    char out = tail ? static_cast<char>(c - 'a' + 'A') : c;
    if (form == ScpiForm::Mixed && out >= 'A' && out <= 'Z') {
      if (lower) out = static_cast<char>(out - 'A' + 'a');
      lower = !lower;
    }
    text += out;
  }
  return text;
}

// The least parameter text each slot takes: a number, ON, the first choice item in its
// short form, a one-letter string, a one-element list.
inline std::string ScpiLeastParameters(const ScpiCommandRow& row) {
  std::string text;
  for (int k = 0; k < row.SlotCount(); ++k) {
    const ScpiSlot& slot = row.Slots[static_cast<std::size_t>(k)];
    if (k > 0) text += ',';
    switch (slot.Type) {
      case ScpiSlotType::Numeric:
      case ScpiSlotType::List: text += '1'; break;
      case ScpiSlotType::Boolean: text += "ON"; break;
      case ScpiSlotType::String: text += "'x'"; break;
      case ScpiSlotType::Choice:
        for (char c : slot.Choices.substr(0, slot.Choices.find('|')))
          if (!(c >= 'a' && c <= 'z')) text += c;
        break;
      case ScpiSlotType::None: break;
    }
  }
  return text;
}

inline std::string ScpiWithParameters(std::string header, const ScpiCommandRow& row) {
  const std::string parameters = ScpiLeastParameters(row);
  if (!parameters.empty()) header += ' ' + parameters;
  return header;
}

// The short form of a row with every optional part and suffix left out, and its parameters.
inline std::string ScpiShortUnit(const ScpiCommandRow& row) {
  return ScpiWithParameters(ScpiHeaderText(row.Pattern, ScpiForm::Short, 0, {}), row);
}

inline std::vector<ScpiExpansion> ScpiExpandRow(const ScpiCommandRow& row) {
  constexpr std::array<std::string_view, 4> suffixTexts{"", "1", "16", "016"};
  constexpr std::array<std::uint32_t, 4> suffixValues{1, 1, 16, 16};
  const int optionals = CountOf(row.Pattern, '[');
  const int marks = CountOf(row.Pattern, '#');
  int suffixCombinations = 1;
  for (int m = 0; m < marks; ++m) suffixCombinations *= 4;
  std::vector<ScpiExpansion> out;
  for (ScpiForm form : {ScpiForm::Short, ScpiForm::Long, ScpiForm::Mixed}) {
    for (unsigned written = 0; written < (1u << optionals); ++written) {
      for (int combination = 0; combination < suffixCombinations; ++combination) {
        std::array<std::string_view, 3> suffix{};
        ScpiExpansion e;
        int rest = combination;
        for (int m = 0; m < marks; ++m) {
          suffix[static_cast<std::size_t>(m)] = suffixTexts[static_cast<std::size_t>(rest % 4)];
          e.Suffixes[static_cast<std::size_t>(m)] = suffixValues[static_cast<std::size_t>(rest % 4)];
          rest /= 4;
        }
        e.Text = ScpiWithParameters(ScpiHeaderText(row.Pattern, form, written, suffix), row);
        e.Row = row.Index;
        e.Omitted = ~written & ((1u << optionals) - 1);
        out.push_back(std::move(e));
      }
    }
  }
  return out;
}

inline std::vector<ScpiExpansion> ScpiExpandTable() {
  std::vector<ScpiExpansion> all;
  for (const ScpiCommandRow& row : ScpiCommandTable) {
    std::vector<ScpiExpansion> some = ScpiExpandRow(row);
    all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return all;
}
