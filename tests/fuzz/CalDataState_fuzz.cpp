// A channel's calibration section with its loss-table sub-sections on arbitrary bytes:
// load a state file, check the selections, save, load the saved text into a fresh object
// and save again: both saves must be the same text.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "calibration/CalData.h"
#include "core/AppContext.h"
#include "core/FastIni.h"
#include "engine/link/Device.h"
#include "tests/fuzz/CalDataFuzz.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

TStrings Saved(const TCalData& d) {
  TFastIni ini("");
  d.SaveToIni(&ini, "Channel0");
  return ini.GetStrings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  const std::string path = TFuzzFolder::Instance().Path("state.sta");
  WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const TFastIni state(path);

  TCalData first;
  first.LoadFromIni(&state, "Channel0");
  CheckCalSelections(first);
  int events = 0;
  first.OnChange = [&events](TObject*) { ++events; };
  first.LoadFromIni(&state, "Channel0");
  FuzzCheck(events == 0, "a repeated load changed the data");

  const TStrings saved = Saved(first);
  TFastIni copy("");
  copy.SetStrings(saved);
  TCalData second;
  second.LoadFromIni(&copy, "Channel0");
  CheckCalSelections(second);
  FuzzCheck(Saved(second) == saved, "the second save differs from the first");

  TAppContext::Instance().Reset();
  return 0;
}
