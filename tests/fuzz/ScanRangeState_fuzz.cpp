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
#include "engine/ScanRange.h"
#include "tests/fuzz/RangeFuzz.h"

namespace {

const std::string Section = "Channel0";
constexpr std::uint8_t AllParts = 3;

bool IsFlag(std::uint8_t x) { return x == 0 || x == 1; }

void CheckSettings(const TScanRange& r) {
  const TDevice& d = *Device;
  const double maxFrequency = r.GetMaxFrequency();
  FuzzCheck(r.SweepType <= TSweepType::Power, "an unknown sweep type");
  FuzzCheck(r.Points >= 2 && r.Points <= d.MaxPoints, "points out of range");
  FuzzCheck(Within(r.FrequencyStart, d.MinFrequency, maxFrequency) &&
                Within(r.FrequencyStop, d.MinFrequency, maxFrequency) &&
                Within(r.FixedFrequency, d.MinFrequency, maxFrequency),
            "a frequency out of range");
  FuzzCheck(Within(r.PowerStart, d.GetMinPower(), d.MaxPower) && Within(r.PowerStop, d.GetMinPower(), d.MaxPower) &&
                Within(r.FixedPower, d.GetMinPower(), d.MaxPower),
            "a power out of range");
  FuzzCheck(Within(r.PowerSlope, -2, 2), "the power slope out of range");
  FuzzCheck(Within(r.IFBW, d.MinIFBW, d.MaxIFBW), "the bandwidth out of range");
  FuzzCheck(Within(r.Delay, 0, 0.3), "the delay out of range");
  CheckSegmentLimits(r);
  FuzzCheck(r.Count() == r.GetPointCount(), "the point list misses the plan");

  FuzzCheck(static_cast<int>(r.TriggerMode) <= static_cast<int>(TTriggerMode::Continuous), "an unknown trigger mode");
  FuzzCheck(r.AverageFactor >= 1 && r.AverageFactor <= 999, "the averaging factor out of range");
  const double offsetLimit = maxFrequency - d.MinFrequency;
  for (int k = 0; k < 2; ++k) {
    FuzzCheck(r.FOMMultiplier[k] >= -1000 && r.FOMMultiplier[k] <= 1000, "a multiplier out of range");
    FuzzCheck(r.FOMDivider[k] >= 1 && r.FOMDivider[k] <= 1000, "a divider out of range");
    FuzzCheck(Within(r.FOMOffset[k], -offsetLimit, offsetLimit), "an offset out of range");
    FuzzCheck(Within(r.ZConvValue[k], 1e-6, 1e6), "a port impedance out of range");
    FuzzCheck(IsFlag(r.DeembEnabled[k]) && IsFlag(r.EmbEnabled[k]) && IsFlag(r.PowerCorrEnabled[k]) &&
                  IsFlag(r.RcvCorrEnabled[k]),
              "a flag that is neither on nor off");
    FuzzCheck(!r.DeembEnabled[k] || !r.DeembNetwork[k].Frequencies.empty(), "de-embedding without a network");
    FuzzCheck(!r.EmbEnabled[k] || !r.EmbNetwork[k].Frequencies.empty(), "embedding without a network");
  }
  FuzzCheck(r.FOMAdjPort == 0 || r.FOMAdjPort == 1, "the adjusted port is no port");
  FuzzCheck(r.ExtSelectPort == 0 || r.ExtSelectPort == 1, "the selected port is no port");
  FuzzCheck(r.ZConvMode <= 3 && r.DeembMode <= 3 && r.EmbMode <= 3, "an unknown fixture mode");
}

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
  WriteFuzzBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    TFastIni state(path);
    TOwned<TScanRange> first(CreateFObject<TScanRange>(nullptr));
    first->LoadFromIni(&state, Section, AllParts);
    CheckSettings(*first);

    const TStrings saved = Saved(*first);
    TFastIni copy("");
    copy.SetStrings(saved);
    TOwned<TScanRange> second(CreateFObject<TScanRange>(nullptr));
    second->LoadFromIni(&copy, Section, AllParts);
    CheckSettings(*second);
    FuzzCheck(Saved(*second) == saved, "the second save differs from the first");
  }
  TAppContext::Instance().Reset();
  return 0;
}
