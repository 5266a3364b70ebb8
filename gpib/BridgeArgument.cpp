#include "gpib/BridgeArgument.h"

#include <climits>
#include <algorithm>
#include <cstdint>

namespace {

// The blanks "%d" skips in the C locale.
bool IsArgumentBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<int> BridgeAddressArgument(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsArgumentBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  // One past INT_MAX is enough to know the number saturates either way; the digits after
  // that only need to be skipped.
  constexpr std::int64_t cap = static_cast<std::int64_t>(INT_MAX) + 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < cap) value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), cap);
  if (negative) return value >= cap ? INT_MIN : static_cast<int>(-value);
  return value >= cap ? INT_MAX : static_cast<int>(value);
}
