#pragma once
// The checks shared by the limit-line and ripple-limit targets: a file loaded into a fresh
// table, saved and loaded again gives the same table, and saving that gives the same
// file, an empty file for an empty table, which a load by name takes back; a load by name
// of the input takes it whole, as the plain load reads it, or refuses it and leaves the
// table as it was without a change notified, and takes a file of blanks as the empty
// table; the state keys read from the same section survive their own round trip; the test
// over a fixed trace keeps its failing points inside the sweep.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/FileIO.h"
#include "core/FastIni.h"
#include "core/Types.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeTrace.h"
#include "traces/LimitLine.h"
#include "traces/LimitTables.h"
#include "traces/RippleLimit.h"

// Saved values carry 15 significant digits, so a value read with more comes back within
// a relative 1e-12; everything else must come back exactly.
inline bool SameSavedValue(double a, double b) { return a == b || SameValue(a, b); }

// Points from the bottom to the top of the double range, some on a zero line, one NaN.
inline const TFakeTracePoints& FuzzTracePoints() {
  static const TFakeTracePoints trace({-1e300, -1e9, -1, 0, 1, 1e6, 1e9, 2.5e9, 1e300},
                                      {0, -1, 1, std::nan(""), 1e300, -1e300, 0.5, 0, 2});
  return trace;
}

inline void InsertFirstRow(TLimitLine& table) { table.InsertSegment(0); }
inline void InsertFirstRow(TRippleLimit& table) { table.InsertBand(0); }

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
  FuzzCheck(first.empty() == loaded.IsEmpty(), "an empty table saved as text, or rows as an empty file");
  Table reloaded(nullptr);
  reloaded.LoadFromFile(saved);
  FuzzCheck(same(loaded, reloaded), "the table changed in the file round trip");
  reloaded.SaveToFile(saved);
  FuzzCheck(ReadFuzzFile(saved) == first, "the file changed when saved again");
  Table byName(nullptr);
  InsertFirstRow(byName);
  byName.LoadFromNamedFile(saved);
  FuzzCheck(same(loaded, byName), "the saved file loads by name as another table");

  // By name, into a table of rows, beside the plain load into the same table.
  const auto fill = [](Table& table) {
    InsertFirstRow(table);
    InsertFirstRow(table);
    table.SetStimulusEnd(1, 5e6);
  };
  Table plain(nullptr);
  fill(plain);
  plain.LoadFromFile(input);
  Table named(nullptr);
  fill(named);
  int changes = 0;
  named.OnChange = [&changes](TObject*) { ++changes; };
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool blank = bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
  try {
    named.LoadFromNamedFile(input);
    FuzzCheck(same(named, plain), "a load by name read another table than the plain load");
    FuzzCheck(!blank || named.IsEmpty(), "a file of blanks loaded by name as rows");
  } catch (const EFileRefused&) {
    FuzzCheck(!blank, "a file of blanks refused by name");
    Table kept(nullptr);
    fill(kept);
    FuzzCheck(same(named, kept), "a refused load changed the table");
    FuzzCheck(changes == 0, "a refused load notified a change");
  }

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
