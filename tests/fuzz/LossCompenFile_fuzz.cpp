// A loss table file on arbitrary bytes: import, check the table, export, import the export
// into a fresh table and export again: both exports must be the same text.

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
  FuzzCheck(table.Frequency.size() == table.Loss.size(), "frequency and loss lists differ in length");
  FuzzCheck(table.Count() <= TLossCompen::MaxStoredCount, "more points than a table may hold");
  for (int i = 0; i < table.Count(); ++i) {
    const double hz = table.Frequency[i];
    FuzzCheck(hz >= Device->MinFrequency && hz <= Device->GetMaxFrequency(), "a frequency outside the range");
    FuzzCheck(std::isfinite(table.Loss[i]), "a loss that is not finite");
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
  FuzzCheck(saved.has_value() != first.IsEmpty(), "an export file for an empty table, or none for points");

  TLossCompen second;
  second.LoadFromFile(output);
  CheckTable(second);
  FuzzCheck(second.Count() == first.Count(), "point count changed over an export");
  for (int i = 0; i < first.Count(); ++i) {
    FuzzCheck(second.Frequency[i] == first.Frequency[i], "a frequency changed over an export");
    FuzzCheck(SameValue(second.Loss[i], first.Loss[i]), "a loss changed over an export");
  }
  second.SaveToFile(output);
  FuzzCheck(ReadFileBytes(output) == saved, "the second export differs from the first");

  TAppContext::Instance().Reset();
  return 0;
}
