#pragma once
// The walk over a parsed numeric list that the SCPI targets share: the list cursor ends
// within one step a comma and one more, and every element before the end reads.

#include <cstddef>

#include "bridge/ScpiValues.h"
#include "tests/fuzz/FuzzSupport.h"

// `each(n, commas, code, first, range, second)` sees every step, the end included, before
// it is judged.
template <class Each>
void WalkScpiList(const ScpiParam& p, Each each) {
  std::size_t commas = 0;
  for (char c : p.Text) commas += c == ',';
  ScpiListCursor cursor;
  for (std::size_t n = 0;; ++n) {
    FuzzCheck(n <= commas + 1, "the list cursor does not end");
    ScpiParam first;
    ScpiParam second;
    bool range = false;
    const int code = ScpiListElement(p, cursor, first, range, second);
    each(n, commas, code, first, range, second);
    if (code == ScpiListEnd) break;
    FuzzCheck(code == 0, "an element of a parsed list does not read");
  }
}
