// ".lim" files: load, save, reload and save again, the state keys of the same section, and
// the limit test of what was loaded over a fixed trace.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/LimitFuzz.h"
#include "traces/LimitLine.h"
#include "traces/LimitTest.h"

namespace {

bool SameLines(const TLimitLine& a, const TLimitLine& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    if (a.GetType(i) != b.GetType(i) || !SameSavedValue(a.GetStimulusBeg(i), b.GetStimulusBeg(i)) ||
        !SameSavedValue(a.GetStimulusEnd(i), b.GetStimulusEnd(i)) ||
        !SameSavedValue(a.GetResponseBeg(i), b.GetResponseBeg(i)) ||
        !SameSavedValue(a.GetResponseEnd(i), b.GetResponseEnd(i)))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TLimitLine line(nullptr);
  CheckTableFile(data, size, TLimitLine::FileSection, SameLines, line);
  for (int i = 0; i < line.Count(); ++i) {
    FuzzCheck(!line.GetTypeText(i).empty() || static_cast<int>(line.GetType(i)) > 2, "a known type without a name");
  }
  RunLimitTest(line, FuzzTracePoints());
  CheckFailPoints(line.GetFailPoints(), line.GetFail());
  return 0;
}
