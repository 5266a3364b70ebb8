// ".seg" files on arbitrary bytes: the table loaded into a range keeps the instrument's
// limits; saved and loaded into a fresh range it comes back the same, and saving that gives
// the same file, an empty one for the default table, which a load by name takes back. A
// load by name of the input takes it whole, as the plain load reads it, or refuses it and
// leaves the range as it was; a file of blanks it takes as the default table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AppContext.h"
#include "core/FileIO.h"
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
    const bool nothing = loaded->IsDefaultSegmentTable() && !loaded->ListPower && !loaded->ListIFBW &&
                         !loaded->ListDelay && !loaded->SegmCenterPriority;
    FuzzCheck(first.empty() == nothing, "the default table saved as text, or another as an empty file");
    TOwned<TFuzzRange> byName(CreateFObject<TFuzzRange>(nullptr));
    byName->SetSweepType(TSweepType::Segment);
    byName->LoadSegmentTableFromNamedFile(saved);
    FuzzCheck(SameTables(*loaded, *byName), "the saved file loads by name as another table");

    TOwned<TFuzzRange> named(CreateFObject<TFuzzRange>(nullptr));
    named->SetSweepType(TSweepType::Segment);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool blank = bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
    try {
      named->LoadSegmentTableFromNamedFile(input);
      FuzzCheck(SameTables(*named, *loaded), "a load by name read another table than the plain load");
      FuzzCheck(!blank || named->IsDefaultSegmentTable(), "a file of blanks loaded by name as another table");
    } catch (const EFileRefused&) {
      FuzzCheck(!blank, "a file of blanks refused by name");
      TOwned<TFuzzRange> fresh(CreateFObject<TFuzzRange>(nullptr));
      fresh->SetSweepType(TSweepType::Segment);
      FuzzCheck(SameTables(*named, *fresh), "a refused load changed the table");
    }
  }
  TAppContext::Instance().Reset();
  return 0;
}
