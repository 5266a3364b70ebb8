/*
 * Turns a range's points and passes into the ordered requests of one sweep batch, and decides
 * whether the range is swept at all. BuildScanBatch walks port, then pass, then point, and hands
 * each to a builder that encodes the request and puts a point-setup request in front whenever
 * timing or port changed. Because the builder compares with what it last sent, requests must be
 * appended in the order they go out. NeedsScanItem must hold before a batch is built, since the
 * build doesn't check ports or indexes. The service functions compute ramped or alternating
 * overrides for point i of n, which replace the range's own power and DDS words.
 */
#include "engine/sweep/ScanBatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "core/Types.h"
#include "engine/link/UsbProtocol.h"
#include "engine/power/PowerModule.h"
#include "engine/power/Synthez716.h"
#include "engine/sweep/ServiceSettings.h"

namespace {

// The words of the selected model's hardware, for a program without a power module.
class TModelPowerWords : public IPowerWords {
 public:
  std::uint16_t GetAttenuatorWord(int step) const override {
    return TPowerModule::MakeAttenuatorWord(TPowerModule::GetHardwareType(), step);
  }
  std::uint16_t GetModelAttenuatorWord(int step) const override { return GetAttenuatorWord(step); }
  std::uint16_t GetDacWord(int code) const override { return MakeLevelDacWord(code); }
};

const TModelPowerWords ModelPowerWords;

constexpr std::uint64_t Max48 = (std::uint64_t{1} << 48) - 1;
constexpr double TwoPow48 = 281474976710656.0;
// Seconds to 5 us ticks.
constexpr double TicksPerSecond = 200000.0;

// The service ramps are computed in 64 bits, as the difference of two ints may not fit an int;
// this brings the result back into range.
int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Splits n points into ten stretches and picks the second, fourth and so on. With n = 201, point
// 20 gives 200 / 201 = 0 (false) and point 21 gives 210 / 201 = 1 (true). Callers check n > 0
// first, as n is the divisor.
bool OddTenth(int i, int n) { return (static_cast<std::int64_t>(i) * 10 / n) % 2 != 0; }

// Appends the requests of one batch, keeping what the point-setup rule compares with.
class TBatchBuilder {
 public:
  // Keeps references to all three arguments, so they must outlive the builder.
  TBatchBuilder(const IScanTarget& range, const TBatchSettings& settings, TRequestBatch& out)
      : Range(range), Settings(settings), Out(out), Points(range.GetScanPointCount()) {}

  void Append(int port, std::uint32_t pass, int point, bool closing) {
    const TSynthBlock& block = pass == Pass::Ordinary ? Range.GetSynthBlock(point)
                               : pass == Pass::OffsetReflection
                                   ? Range.GetFOMSynthBlock(point, port, port)
                                   : Range.GetFOMSynthBlock(point, port, 1 - port);
    const std::uint16_t code =
        closing ? std::uint16_t{scEndOfBatch}
                : EncodePointCode({point, port, pass == Pass::OffsetTransmission});
    const TPowerCode power = Range.GetPointPowerCode(point, port);
    const IPowerWords& words = *Settings.Words;
    TPointRequest request = MakePointRequest(code, block.Source, block.Lo, words.GetAttenuatorWord(power.Step),
                                             words.GetDacWord(power.Dac));
    if (const TServiceSettings* service = Settings.Service) {
      // The closing request takes the adjustments of point 0, so ramps are back at their start
      // value when the batch ends.
      const int i = closing ? 0 : point;
      if (service->AttControl) {
        request.AttenuatorWord = words.GetModelAttenuatorWord(ServiceAttenuatorSetting(*service, i, Points));
        request.LevelDacWord = words.GetDacWord(ServiceDacCode(*service, i, Points));
      }
      if (service->DDSSweep) {
        if (const std::optional<std::uint64_t> word = ServiceDdsWord(*service, i, Points, Settings.DDSReference)) {
          // Both chains get the same word. Without a word the request keeps those of its block.
          request.SourceDdsWord = request.LoDdsWord = *word;
        }
      }
    }
    // Must come before the push below: the setup has to precede the request it applies to.
    Setup(port, point, block);
    Out.push_back(closing ? MakeEndOfBatchRequest(request) : request.Encode());
  }

 private:
  // The point-setup request before a request whose timing or source port differ.
  void Setup(int port, int point, const TSynthBlock& block) {
    const std::uint16_t ifCode = MakeIFCode(Range.GetScanPointIFBW(point));
    const std::int64_t own = SaturatingCast<std::int64_t>(Range.GetScanPointDelay(point) * TicksPerSecond);
    // The slower chain decides, and the point's own delay is added. Chain delays of 12 and 8 ticks
    // with a point delay of 100 us give 12 + 20 = 32.
    std::int64_t ticks = std::max(block.Source.DelayTicks, block.Lo.DelayTicks) + std::clamp<std::int64_t>(own, 0, 0xFFFF);
    const std::uint8_t sourceFlags = block.Source.Flags & 7;
    const std::uint8_t loFlags = block.Lo.Flags & 7;
    if (sourceFlags != LastSourceFlags || loFlags != LastLoFlags) {
      LastSourceFlags = sourceFlags;
      LastLoFlags = loFlags;
      // A minimum, not an addition: 12 ticks become 30, while 32 stay 32. The next point with
      // unchanged flags falls back to 12, which differs from the 30 sent and so brings another
      // setup request.
      ticks = std::max<std::int64_t>(ticks, FlagChangeTicks);
    }
    // A delay beyond 16 bits waits the longest the request can say, not a wrapped remainder.
    const auto delay = static_cast<std::uint16_t>(std::min<std::int64_t>(ticks, 0xFFFF));
    // The three optionals start empty, so the first request of a batch is preceded by a setup.
    if (ifCode == LastIFCode && delay == LastDelay && port == LastPort) return;
    LastIFCode = ifCode;
    LastDelay = delay;
    LastPort = port;
    TPointSetupRequest setup;
    setup.DelayTicks = delay;
    setup.SourcePort = static_cast<std::uint8_t>(port);
    setup.MirrorIF2 = Settings.MirrorIF2 ? 1 : 0;
    setup.IFCode = ifCode;
    setup.PortSwitchTicks = Settings.PortSwitchTicks;
    Out.push_back(setup.Encode());
  }

  const IScanTarget& Range;
  const TBatchSettings& Settings;
  TRequestBatch& Out;
  const int Points;
  std::optional<int> LastPort;
  std::optional<std::uint16_t> LastIFCode;
  std::optional<std::uint16_t> LastDelay;
  std::uint8_t LastSourceFlags = 0;
  std::uint8_t LastLoFlags = 0;
};

bool ValidPort(int port) { return port == 0 || port == 1; }

// Masks off unknown bits, so that NeedsScanItem doesn't count them as work and the reserve size
// matches the passes walked.
std::uint32_t Passes(const IScanTarget& range, int port) { return range.GetPortPasses(port) & Pass::All; }

std::uint32_t FirstPass(std::uint32_t passes) {
  for (std::uint32_t pass : {Pass::Ordinary, Pass::OffsetReflection, Pass::OffsetTransmission}) {
    if (passes & pass) return pass;
  }
  return Pass::Ordinary;
}

}  // namespace

// The pointers in the result are borrowed from the global modules and must not be used after those
// are replaced or destroyed.
TBatchSettings CurrentBatchSettings() {
  TBatchSettings settings;
  if (PowerWords) {
    settings.Words = PowerWords.get();
  } else if (PowerModule) {
    settings.Words = PowerModule.get();
  } else {
    settings.Words = &ModelPowerWords;
  }
  settings.Service = Service.get();
  if (Synt716) {
    settings.DDSReference = Synt716->DDSReference;
    settings.MirrorIF2 = Synt716->MirrorIF2;
    settings.PortSwitchTicks = static_cast<std::uint16_t>(Synt716->GetPortSwitchTicks());
  } else {
    settings.PortSwitchTicks = TSynt716::DelayToTicks(10);
  }
  return settings;
}

bool NeedsScanItem(const IScanTarget& range) {
  const int points = range.GetScanPointCount();
  if (points <= 0) return false;
  // Single-point mode ignores trigger mode and pass set, so a range on hold is still swept.
  if (range.GetSinglePointMode()) {
    const int index = range.GetSinglePointIndex();
    return ValidPort(range.GetSinglePointPort()) && index >= 0 && index < points;
  }
  return (Passes(range, 0) != 0 || Passes(range, 1) != 0) && range.GetTriggerMode() != TTriggerMode::Hold;
}

TRequestBatch BuildScanBatch(const IScanTarget& range, const TBatchSettings& settings) {
  TRequestBatch batch;
  TBatchBuilder builder(range, settings, batch);
  if (range.GetSinglePointMode()) {
    const int port = range.GetSinglePointPort();
    const int point = range.GetSinglePointIndex();
    const std::uint32_t pass = range.GetFOMState() ? Pass::OffsetReflection : Pass::Ordinary;
    // Two requests, each with at most one setup before it.
    batch.reserve(4);
    builder.Append(port, pass, point, false);
    builder.Append(port, pass, point, true);
    return batch;
  }
  const int points = range.GetScanPointCount();
  const std::uint32_t passes[2] = {Passes(range, 0), Passes(range, 1)};
  // One setup per pass plus the closing request and its setup: 201 points with one pass on both
  // ports reserve 2 + 2 * 202 = 406. Further timing changes add more setups, so this is no upper
  // limit.
  std::size_t requests = 2;
  for (std::uint32_t set : passes) requests += static_cast<std::size_t>(std::popcount(set)) * (points + 1);
  batch.reserve(requests);
  for (int port = 0; port < 2; ++port) {
    for (std::uint32_t pass : {Pass::Ordinary, Pass::OffsetReflection, Pass::OffsetTransmission}) {
      if (!(passes[port] & pass)) continue;
      for (int point = 0; point < points; ++point) builder.Append(port, pass, point, false);
    }
  }
  // Closing on the port swept last keeps the end-of-batch request from causing a port change.
  const int lastPort = passes[1] != 0 ? 1 : 0;
  builder.Append(lastPort, FirstPass(passes[lastPort]), 0, true);
  return batch;
}

std::optional<std::uint64_t> ServiceDdsWord(const TServiceSettings& service, int i, int n, double ddsReference) {
  // Before the synthesizer settings are read the reference is 0: no word can be made.
  if (!std::isfinite(ddsReference) || ddsReference <= 0) return std::nullopt;
  const double mhz = n > 1 ? service.DDSmin + i * (service.DDSmax - service.DDSmin) / (n - 1) : service.DDSmin;
  // The word is the frequency's share of the reference in units of 2^-48. With a 320 MHz
  // reference, 80 MHz gives 2^46; 400 MHz gives 1.25 * 2^48, whose low 48 bits are 2^46 again.
  const double word = std::floor(mhz * 1e6 * TwoPow48 / ddsReference + 0.5);
  if (!std::isfinite(word)) return std::nullopt;
  // The phase accumulator keeps the low 48 bits: a word beyond them aliases as the DDS does.
  return static_cast<std::uint64_t>(SaturatingCast<std::int64_t>(word)) & Max48;
}

int ServiceAttenuatorSetting(const TServiceSettings& service, int i, int n) {
  std::int64_t setting = service.StepAtt;
  if (service.StepRamp && n > 0) {
    // One more setting than the difference in the ramp's direction, so every setting of
    // the span gets its share of the points and the last share is StepAtt2, both ways.
    const std::int64_t span = static_cast<std::int64_t>(service.StepAtt2) - service.StepAtt;
    // From 0 to 3 over 8 points this adds 4 * i / 8, giving 0 0 1 1 2 2 3 3. From 3 to 0 the
    // division truncates toward zero, giving 3 3 2 2 1 1 0 0.
    setting += (span + (span >= 0 ? 1 : -1)) * i / n;
  }
  // Applied after the ramp, so in odd tenths StepAtt2 replaces the ramp value.
  if (service.StepMeander && n > 0 && OddTenth(i, n)) setting = service.StepAtt2;
  return ClampToInt(setting);
}

int ServiceDacCode(const TServiceSettings& service, int i, int n) {
  std::int64_t code = service.DACCode;
  if (service.DACRamp && n > 1) {
    // Dividing by n - 1 makes the last point land exactly on DACCode2: 100 to 200 over 5 points
    // gives 100, 125, 150, 175, 200.
    code += (static_cast<std::int64_t>(service.DACCode2) - service.DACCode) * i / (n - 1);
  }
  if (service.DACMeander && n > 0 && OddTenth(i, n)) code = service.DACCode2;
  return ClampToInt(code);
}
