// Message units, the header walk over the command table and the index that shortens it.

#include "bridge/ScpiParser.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/ScpiCommandTable.h"

namespace {

// The index sorts the rows by the first node of their pattern and notes, for each row,
// which characters may follow the first ":" of a header it matches. A header's first
// keyword (up to its first ":" or "?") is matched whole by a pattern's first node, and the
// character after that ":" by the first character of one of the nodes that may come next:
// the optional ones up to the first required one, and that one. Rows failing either test
// could only have given 110, which is where the smallest code starts anyway. Likewise
// every keyword of a matched header begins with the first character of some node of the
// pattern, so a row lacking one of the header's first characters is skipped too.

// Bits of the character that follows the first keyword.
constexpr int EndBit = 36;  // the end of the header or "?"
constexpr int OtherBit = 37;

constexpr int CharBit(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  return OtherBit;
}

constexpr std::size_t MaxNodes = 64;

constexpr std::size_t FirstNodeEnd(std::string_view pattern) {
  const std::size_t end = pattern.find_first_of(":[?");
  return end == std::string_view::npos ? pattern.size() : end;
}

struct TableIndex {
  std::array<std::string_view, MaxNodes> Nodes{};
  std::size_t NodeCount = 0;
  std::array<std::uint8_t, ScpiCommandCount> RowNode{};
  std::array<std::uint64_t, ScpiCommandCount> RowNext{};
  std::array<std::uint64_t, ScpiCommandCount> RowStarts{};
  // Rows grouped by first node, each group in table order.
  std::array<std::uint16_t, ScpiCommandCount> Rows{};
  std::array<std::uint16_t, MaxNodes + 1> Start{};

  TableIndex() {
    for (std::size_t r = 0; r < ScpiCommandCount; ++r) {
      const std::string_view pattern = ScpiCommandTable[r].Pattern;
      const std::string_view node = pattern.substr(0, FirstNodeEnd(pattern));
      std::size_t id = 0;
      while (id < NodeCount && Nodes[id] != node) ++id;
      if (id == NodeCount) Nodes[NodeCount++] = node;  // the table has 20 first nodes
      RowNode[r] = static_cast<std::uint8_t>(id);
      RowNext[r] = NextMask(pattern.substr(node.size()));
      RowStarts[r] = std::uint64_t{1} << CharBit(pattern.front());
      for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == ':') RowStarts[r] |= std::uint64_t{1} << CharBit(pattern[i + 1]);
    }
    std::size_t n = 0;
    for (std::size_t id = 0; id < NodeCount; ++id) {
      Start[id] = static_cast<std::uint16_t>(n);
      for (std::size_t r = 0; r < ScpiCommandCount; ++r)
        if (RowNode[r] == id) Rows[n++] = static_cast<std::uint16_t>(r);
    }
    Start[NodeCount] = static_cast<std::uint16_t>(n);
  }

  static std::uint64_t NextMask(std::string_view rest) {
    std::uint64_t mask = 0;
    std::size_t pos = 0;
    while (pos < rest.size() && rest[pos] == '[') {
      if (pos + 2 < rest.size()) mask |= std::uint64_t{1} << CharBit(rest[pos + 2]);
      const std::size_t close = rest.find(']', pos);
      pos = close == std::string_view::npos ? rest.size() : close + 1;
    }
    if (pos == rest.size() || rest[pos] == '?') return mask | std::uint64_t{1} << EndBit;
    if (rest[pos] == ':' && pos + 1 < rest.size()) mask |= std::uint64_t{1} << CharBit(rest[pos + 1]);
    return mask;
  }
};

const TableIndex& Index() {
  static const TableIndex index;
  return index;
}

// The parameter count of a unit: 0 for blanks only, else one more than its commas outside
// quotes and parentheses; counting stops once past four, more than any row takes.
int CountParameters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsScpiBlank(text[i])) ++i;
  if (i == text.size()) return 0;
  int count = 1;
  ScpiListNesting nesting;
  for (; i < text.size(); ++i) {
    // A stray closing bracket is left to the parameter's own parser.
    if (nesting.Feed(text[i]) == ScpiListNesting::Step::Separator && ++count > 4) break;
  }
  return count;
}

}  // namespace

int ScpiParser::ParseMessageUnit(std::string_view message, std::size_t& cursor, bool firstUnit, ScpiUnit& unit) {
  std::size_t i = cursor;
  while (i < message.size() && (message[i] == ';' || IsScpiBlank(message[i]))) ++i;
  if (i >= message.size()) {
    cursor = message.size();
    Path = {};
    return ScpiNoMoreUnits;
  }
  const std::size_t start = i;
  char quote = 0;
  for (; i < message.size(); ++i) {
    const char c = message[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      break;
    }
  }
  cursor = i;
  const int code = MatchHeader(message.substr(start, i - start), firstUnit, unit);
  // The executor stops at any code, so the path never outlives its message.
  if (code != ScpiOk) Path = {};
  return code;
}

int ScpiParser::TryRow(std::size_t row, std::string_view header, std::string_view parameters, int count,
                       ScpiUnit& unit) const {
  const ScpiCommandRow& command = ScpiCommandTable[row];
  unit.Suffixes = {1, 1, 1};
  int suffixIndex = 0;
  if (!MatchPattern(command.Pattern, Path, header, false, unit.Suffixes, suffixIndex)) return ScpiHeaderError;
  const int slots = command.SlotCount();
  if (count < slots) return ScpiMissingParameter;
  if (count > slots && (slots == 0 || command.Slots[static_cast<std::size_t>(slots - 1)].Type != ScpiSlotType::List))
    return ScpiParameterNotAllowed;
  return ParseParameters(command.Slots, parameters, unit.Params, unit.Suffixes, suffixIndex);
}

int ScpiParser::MatchHeader(std::string_view text, bool firstUnit, ScpiUnit& unit) {
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    Path = {};
  } else if (firstUnit) {
    Path = {};
  }
  std::size_t headerEnd = 0;
  while (headerEnd < text.size() && !IsScpiBlank(text[headerEnd])) ++headerEnd;
  const std::string_view header = text.substr(0, headerEnd);
  const std::string_view parameters = text.substr(headerEnd);
  const int count = CountParameters(parameters);
  const bool common = !header.empty() && header.front() == '*';

  unit.Row = NoRow;
  int smallest = ScpiHeaderError;
  auto attempt = [&](std::size_t row) {
    const int code = TryRow(row, header, parameters, count, unit);
    if (code == ScpiOk) {
      unit.Row = ScpiCommandTable[row].Name;
      return true;
    }
    if (code < smallest) smallest = code;
    return false;
  };

  // The header as the matcher reads it: a common command without the path.
  const std::string_view first = common ? std::string_view{} : Path;
  const auto at = [&](std::size_t i) -> int {
    if (i < first.size()) return static_cast<unsigned char>(first[i]);
    i -= first.size();
    return i < header.size() ? static_cast<unsigned char>(header[i]) : -1;
  };
  std::size_t end = 0;
  for (int c = at(end); c != -1 && c != ':' && c != '?'; c = at(++end)) {
  }
  // A path always holds a ":", so the first keyword lies in one piece.
  const bool onePiece = first.empty() || end <= first.size();
  if (Mode == Walk::Plain || !onePiece) {
    for (std::size_t row = 0; row < ScpiCommandCount; ++row)
      if (attempt(row)) break;
  } else {
    const std::string_view keyword = first.empty() ? header.substr(0, end) : first.substr(0, end);
    const int after = at(end) == ':' ? at(end + 1) : -1;
    const std::uint64_t nextBit = std::uint64_t{1} << (after == -1 ? EndBit : CharBit(static_cast<char>(after)));

    const TableIndex& index = Index();
    std::uint64_t nodes = 0;
    std::array<std::uint32_t, 3> scratch{};
    for (std::size_t id = 0; id < index.NodeCount; ++id) {
      int k = 0;
      if (!keyword.empty() && ScpiLower(index.Nodes[id].front()) != ScpiLower(keyword.front())) continue;
      if (MatchPattern(index.Nodes[id], {}, keyword, true, scratch, k)) nodes |= std::uint64_t{1} << id;
    }
    // The first characters of the header's keywords; one after a ":" that is followed by
    // nothing or by "?" is left out, which only lets more rows through.
    std::uint64_t starts = 0;
    const std::size_t length = first.size() + header.size();
    for (std::size_t i = 0; i < length; ++i) {
      if (i != 0 && at(i - 1) != ':') continue;
      const int c = at(i);
      if (c != '?' && c != ':') starts |= std::uint64_t{1} << CharBit(static_cast<char>(c));
    }
    const auto fits = [&](std::size_t row) {
      return (index.RowNext[row] & nextBit) != 0 && (starts & ~index.RowStarts[row]) == 0;
    };
    if (std::popcount(nodes) == 1) {
      const auto id = static_cast<std::size_t>(std::countr_zero(nodes));
      for (std::size_t n = index.Start[id]; n < index.Start[id + 1]; ++n) {
        const std::size_t row = index.Rows[n];
        if (fits(row) && attempt(row)) break;
      }
    } else if (nodes != 0) {
      for (std::size_t row = 0; row < ScpiCommandCount; ++row) {
        if (((nodes >> index.RowNode[row]) & 1) != 0 && fits(row) && attempt(row)) break;
      }
    }
  }

  if (unit.Row == NoRow) return smallest;
  if (Path.empty() && !common) {
    const std::size_t colon = header.rfind(':');
    Path = colon == std::string_view::npos ? std::string_view{} : header.substr(0, colon + 1);
  }
  return ScpiOk;
}
