// ".seg" files on arbitrary bytes: the table loaded into a range keeps the instrument's
// limits; saved and loaded into a fresh range it comes back the same, and saving that gives
// the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "tests/fuzz/RangeFuzz.h"

namespace {

bool SameTables(const TStimulusRange& a, const TStimulusRange& b) {
  if (a.GetSegmentCount() != b.GetSegmentCount() || a.ListPower != b.ListPower || a.ListIFBW != b.ListIFBW ||
      a.ListDelay != b.ListDelay || a.SegmCenterPriority != b.SegmCenterPriority)
    return false;
  for (int i = 0; i < a.GetSegmentCount(); ++i) {
    if (a.GetSegmentPoints(i) != b.GetSegmentPoints(i) || a.GetSegmentStart(i) != b.GetSegmentStart(i) ||
        a.GetSegmentStop(i) != b.GetSegmentStop(i) || a.GetSegmentPower(i) != b.GetSegmentPower(i) ||
        a.GetSegmentIFBW(i) != b.GetSegmentIFBW(i) || a.GetSegmentDelay(i) != b.GetSegmentDelay(i))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallFuzzInstrument();
  const std::string input = TFuzzFolder::Instance().Path("input.seg");
  const std::string saved = TFuzzFolder::Instance().Path("saved.seg");
  WriteFuzzFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    TOwned<TFuzzRange> loaded(CreateFObject<TFuzzRange>(nullptr));
    loaded->SetSweepType(TSweepType::Segment);
    loaded->LoadSegmentTableFromFile(input);
    CheckSegmentLimits(*loaded);
    FuzzCheck(loaded->Count() == loaded->GetPointCount(), "the point list misses the plan");

    loaded->SaveSegmentTableToFile(saved);
    const std::string first = ReadFuzzFile(saved);
    TOwned<TFuzzRange> reloaded(CreateFObject<TFuzzRange>(nullptr));
    reloaded->SetSweepType(TSweepType::Segment);
    reloaded->LoadSegmentTableFromFile(saved);
    FuzzCheck(SameTables(*loaded, *reloaded), "the table changed in the file round trip");
    reloaded->SaveSegmentTableToFile(saved);
    FuzzCheck(ReadFuzzFile(saved) == first, "the file changed when saved again");
  }
  TAppContext::Instance().Reset();
  return 0;
}
