#pragma once
// The checks shared by the limit-line and ripple-limit targets: a file loaded into a fresh
// table, saved and loaded again gives the same table, and saving that gives the same
// file; the state keys read from the same section survive their own round trip; the test
// over a fixed trace keeps its failing points inside the sweep.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/FastIni.h"
#include "core/Types.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeTrace.h"
#include "traces/LimitTables.h"

// Saved values carry 15 significant digits, so a value read with more comes back within
// a relative 1e-12; everything else must come back exactly.
inline bool SameSavedValue(double a, double b) { return a == b || SameValue(a, b); }

// Points from the bottom to the top of the double range, some on a zero line, one NaN.
inline const TFakeTracePoints& FuzzTracePoints() {
  static const TFakeTracePoints trace({-1e300, -1e9, -1, 0, 1, 1e6, 1e9, 2.5e9, 1e300},
                                      {0, -1, 1, std::nan(""), 1e300, -1e300, 0.5, 0, 2});
  return trace;
}

inline void CheckFailPoints(const std::vector<int>& points, bool fail) {
  FuzzCheck(fail == !points.empty(), "the result disagrees with the failing points");
  for (int p : points)
    FuzzCheck(p >= 0 && p < FuzzTracePoints().GetPointCount(), "a failing point outside the sweep");
}

// `Table` is TLimitLine or TRippleLimit; `same` compares two tables row by row. Leaves
// the file's table in `loaded`.
template <class Table, class Same>
void CheckTableFile(const std::uint8_t* data, std::size_t size, const char* section, Same same, Table& loaded) {
  const std::string input = TFuzzFolder::Instance().Path("input");
  const std::string saved = TFuzzFolder::Instance().Path("saved");
  WriteFuzzFile(input, std::string_view(reinterpret_cast<const char*>(data), size));

  loaded.LoadFromFile(input);
  FuzzCheck(loaded.Count() <= MaxLimitTableRows, "more rows than a sweep has points");
  for (int i = 0; i < loaded.Count(); ++i)
    FuzzCheck(!(loaded.GetStimulusBeg(i) > loaded.GetStimulusEnd(i)), "a begin above its end");

  loaded.SaveToFile(saved);
  const std::string first = ReadFuzzFile(saved);
  Table reloaded(nullptr);
  reloaded.LoadFromFile(saved);
  FuzzCheck(same(loaded, reloaded), "the table changed in the file round trip");
  reloaded.SaveToFile(saved);
  FuzzCheck(ReadFuzzFile(saved) == first, "the file changed when saved again");

  // The same section read as state keys, which adds the display settings.
  const TFastIni store(input);
  Table state(nullptr);
  state.LoadFromIni(store, section);
  TFastIni once("");
  state.SaveToIni(once, section);
  Table stateAgain(nullptr);
  stateAgain.LoadFromIni(once, section);
  TFastIni twice("");
  stateAgain.SaveToIni(twice, section);
  FuzzCheck(once.GetStrings() == twice.GetStrings(), "the state keys changed in the round trip");
}
