// A channel's scan range loaded from a state file of arbitrary bytes, with the correction
// tables and the measured data: every setting stays inside its range and the point list
// follows the plan; saved, loaded into a fresh range and saved again, the text is the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "engine/ranges/ScanRange.h"
#include "tests/fuzz/RangeFuzz.h"

namespace {

const std::string Section = "Channel0";
constexpr std::uint8_t AllParts = 3;

TStrings Saved(const TScanRange& range) {
  TFastIni ini("");
  range.SaveToIni(&ini, Section, AllParts);
  return ini.GetStrings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallFuzzInstrument();
  // Network names without a folder are looked up in the scratch folder's fixture folder.
  SetDataRoot(TFuzzFolder::Instance().Path("data"));
  const std::string path = TFuzzFolder::Instance().Path("state.sta");
  WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    TFastIni state(path);
    TOwned<TScanRange> first(CreateFObject<TScanRange>(nullptr));
    first->LoadFromIni(&state, Section, AllParts);
    CheckRangeSettings(*first);

    const TStrings saved = Saved(*first);
    TFastIni copy("");
    copy.SetStrings(saved);
    TOwned<TScanRange> second(CreateFObject<TScanRange>(nullptr));
    second->LoadFromIni(&copy, Section, AllParts);
    CheckRangeSettings(*second);
    FuzzCheck(Saved(*second) == saved, "the second save differs from the first");
  }
  TAppContext::Instance().Reset();
  return 0;
}
