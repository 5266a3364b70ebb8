#pragma once
// The request batch of one range: every point of every pass the range needs, in port and
// pass order, with a point-setup request wherever timing or source port change, closed by
// the end-of-batch request. The service panel's hardware adjustments are applied to every
// request, the closing one included.

#include <cstdint>
#include <optional>

#include "engine/link/RequestBatch.h"
#include "engine/power/PowerWords.h"
#include "engine/sweep/ScanTarget.h"

class TServiceSettings;

// What the builder needs besides the range.
struct TBatchSettings {
  const IPowerWords* Words = nullptr;  // required
  const TServiceSettings* Service = nullptr;  // null: no adjustments
  double DDSReference = 320e6;  // Hz
  bool MirrorIF2 = false;
  std::uint16_t PortSwitchTicks = 0;
};

// The settings of the program's modules: the power words of the test slot, else of the
// power module, else the words of the selected model's hardware; the service panel's
// settings when installed; the synthesizer module's DDS reference, mirror flag and port
// switching delay, or its defaults.
TBatchSettings CurrentBatchSettings();

// Whether the scheduler sweeps the range: it has points and either a pass on some port
// with a trigger mode other than hold, or a valid single point.
bool NeedsScanItem(const IScanTarget& range);

// The batch of a range that needs an item.
TRequestBatch BuildScanBatch(const IScanTarget& range, const TBatchSettings& settings);

// The settling ticks added for a request whose records' low three flag bits differ from
// the previous request's.
inline constexpr std::uint16_t FlagChangeTicks = 30;

// The DDS word of the service sweep at point i of n: DDSmin + i (DDSmax - DDSmin) / (n - 1)
// MHz (DDSmin for a single point), rounded half up, its low 48 bits; none without a usable
// reference (0 or not finite), so the request keeps the point's own words.
std::optional<std::uint64_t> ServiceDdsWord(const TServiceSettings& service, int i, int n, double ddsReference);
// The attenuator setting and DAC code of the service adjustments at point i of n (DACCode
// for a single point). The attenuator ramp gives each setting from StepAtt to StepAtt2 an
// equal share of the points, in either direction.
int ServiceAttenuatorSetting(const TServiceSettings& service, int i, int n);
int ServiceDacCode(const TServiceSettings& service, int i, int n);
