#pragma once
// Keywords of remote commands, state files and resource names are ASCII and taken in any
// case. Their letters are folded here rather than through the C library, whose case rules
// follow the user's locale (a Turkish one folds "i" to a dotted capital).

#include <cstddef>
#include <string_view>

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `a` and `b` hold the same letters, in any case.
constexpr bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Whether `text` begins with `prefix`, in any case: "bpass" with "BPAS".
constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameNameIgnoringCase(text.substr(0, prefix.size()), prefix);
}
