// ".rlm" files: load, save, reload and save again, the state keys of the same section, and
// the ripple test of what was loaded over a fixed trace.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/LimitFuzz.h"
#include "traces/LimitTest.h"
#include "traces/RippleLimit.h"

namespace {

bool SameBands(const TRippleLimit& a, const TRippleLimit& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    if (a.GetType(i) != b.GetType(i) || !SameSavedValue(a.GetStimulusBeg(i), b.GetStimulusBeg(i)) ||
        !SameSavedValue(a.GetStimulusEnd(i), b.GetStimulusEnd(i)) || !SameSavedValue(a.GetValue(i), b.GetValue(i)))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TRippleLimit ripple(nullptr);
  CheckTableFile(data, size, TRippleLimit::FileSection, SameBands, ripple);
  for (int i = 0; i < ripple.Count(); ++i) FuzzCheck(ripple.GetValue(i) >= 0, "a negative ripple limit");
  RunRippleTest(ripple, FuzzTracePoints());
  CheckFailPoints(ripple.GetFailPoints(), ripple.GetFail());
  for (int i = 0; i < ripple.Count(); ++i) {
    if (ripple.GetType(i) != TRippleLimitType::Off) continue;
    FuzzCheck(ripple.GetBandMax(i) == 0 && ripple.GetBandMin(i) == 0, "an OFF band with extremes");
  }
  return 0;
}
