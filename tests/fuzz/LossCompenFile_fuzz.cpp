// A loss table file on arbitrary bytes: import, check the table, export, import the export
// into a fresh table and export again: both exports must be the same text. An empty table
// exports as an empty file, which a load by name takes back as the empty table. A load by
// name of the input takes it whole, as the plain import reads it, or refuses it and leaves
// the table as it was, without an event; a file of blanks it takes as the empty table.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/FileIO.h"
#include "engine/link/Device.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void CheckTable(const TLossCompen& table) {
  FuzzCheck(table.Frequencies().size() == table.Losses().size(), "frequency and loss lists differ in length");
  FuzzCheck(table.Count() <= TLossCompen::MaxStoredCount, "more points than a table may hold");
  for (int i = 0; i < table.Count(); ++i) {
    const double hz = table.Frequencies()[i];
    FuzzCheck(hz >= Device->MinFrequency && hz <= Device->GetMaxFrequency(), "a frequency outside the range");
    FuzzCheck(std::isfinite(table.Losses()[i]), "a loss that is not finite");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  const std::string input = TFuzzFolder::Instance().Path("input.lct");
  const std::string output = TFuzzFolder::Instance().Path("output.lct");
  WriteFuzzFile(input, std::string_view(reinterpret_cast<const char*>(data), size));

  TLossCompen first;
  first.LoadFromFile(input);
  CheckTable(first);
  // A second import of the same file changes nothing.
  int events = 0;
  first.OnChange = [&events](TObject*) { ++events; };
  first.LoadFromFile(input);
  FuzzCheck(events == 0, "a repeated import changed the table");

  first.SaveToFile(output);
  const std::optional<std::string> saved = ReadFileBytes(output);
  FuzzCheck(saved.has_value(), "no export file");
  FuzzCheck(saved->empty() == first.IsEmpty(), "an empty table exported as text, or points as an empty file");
  if (first.IsEmpty()) {
    TLossCompen back;
    back.InsertPoint(0);
    back.LoadFromNamedFile(output);
    FuzzCheck(back.IsEmpty(), "an empty table's export loads back as points");
  }

  TLossCompen second;
  second.LoadFromFile(output);
  CheckTable(second);
  FuzzCheck(second.Count() == first.Count(), "point count changed over an export");
  for (int i = 0; i < first.Count(); ++i) {
    FuzzCheck(second.Frequencies()[i] == first.Frequencies()[i], "a frequency changed over an export");
    FuzzCheck(SameValue(second.Losses()[i], first.Losses()[i]), "a loss changed over an export");
  }
  second.SaveToFile(output);
  FuzzCheck(ReadFileBytes(output) == saved, "the second export differs from the first");

  // By name, into a table of points, beside the plain import into the same table.
  const auto fill = [](TLossCompen& table) {
    table.InsertPoint(0);
    table.InsertPoint(0);
    table.SetFrequency(1, 5e6);
    table.SetLoss(1, -3);
  };
  TLossCompen plain;
  fill(plain);
  plain.LoadFromFile(input);
  TLossCompen named;
  fill(named);
  int namedEvents = 0;
  named.OnChange = [&namedEvents](TObject*) { ++namedEvents; };
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool blank = bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
  try {
    named.LoadFromNamedFile(input);
    FuzzCheck(named.Frequencies() == plain.Frequencies(), "a load by name read other frequencies than the import");
    FuzzCheck(named.Losses().size() == plain.Losses().size(), "a load by name read another count than the import");
    for (int i = 0; i < named.Count(); ++i) FuzzCheck(SameValue(named.Losses()[i], plain.Losses()[i]), "a load by name read another loss");
    FuzzCheck(!blank || named.IsEmpty(), "a file of blanks loaded by name as points");
  } catch (const EFileRefused&) {
    FuzzCheck(!blank, "a file of blanks refused by name");
    TLossCompen kept;
    fill(kept);
    FuzzCheck(named.Frequencies() == kept.Frequencies() && named.Losses() == kept.Losses(), "a refused load changed the table");
    FuzzCheck(namedEvents == 0, "a refused load fired an event");
  }

  TAppContext::Instance().Reset();
  return 0;
}
