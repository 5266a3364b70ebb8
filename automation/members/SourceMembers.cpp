// The source power of a channel below SOURce: the power sweep's range, the fixed power and
// the slope, and per test port the source power correction, its table as numbers and its
// acquisition with the external power meter. The powers pass to the range's setters as
// sent; the range rounds and clamps them.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* Power = "ISCPI_SOURce_POWer";
constexpr const char* Amplitude = "ISCPI_SOURce_POWer_LEVel_IMMediate";
constexpr const char* Slope = "ISCPI_SOURce_POWer_LEVel_SLOPe";
constexpr const char* Correction = "ISCPI_SOURce_POWer_PORT_CORRection";
constexpr const char* Collect = "ISCPI_SOURce_POWer_PORT_CORRection_COLLect";

// The port the PORT getter captured, after the channel.
constexpr int PortSlot = 1;


// ---- Correction table ---------------------------------------------------------------------

// [N, then stimulus and correction per point]; N is 0 for a table that is never applied.
Variant ReadCorrectionTable(const TScanRange& range, int port) {
  const TPowerCorrRange* table = range.GetPowerCorrRange(port);
  const int n = table && table->IsMonotone() ? table->Count() : 0;
  std::vector<double> out;
  out.reserve(2 * static_cast<std::size_t>(n) + 1);
  out.push_back(n);
  for (int k = 0; k < n; ++k) {
    out.push_back(table->Point(k).Stimulus);
    out.push_back(table->Point(k).Value);
  }
  return Variant(std::move(out));
}

double FiniteElement(const Variant& array, std::size_t i) {
  const double x = VariantToDouble(array.element(i));
  if (!std::isfinite(x)) Raise(CommandError::DataOutOfRange);
  return x;
}

void WriteCorrectionTable(TScanRange& range, int port, const Variant& array) {
  // A malformed array is this member's execution error, not the frame's parameter error.
  if (!array.isArray() || array.arraySize() == 0) Raise(CommandError::ExecutionError);
  const std::size_t size = array.arraySize();
  const Variant first = array.element(0);
  if (first.kind() == Variant::Kind::Double && !std::isfinite(first.asDouble())) Raise(CommandError::DataOutOfRange);
  const std::int64_t n = VariantToInt(first);
  if (static_cast<std::int64_t>(size) != 2 * n + 1) Raise(CommandError::ExecutionError);
  TDoubles stimuli(static_cast<std::size_t>(n));
  TDoubles corrections(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < stimuli.size(); ++k) {
    stimuli[k] = FiniteElement(array, 2 * k + 1);
    corrections[k] = FiniteElement(array, 2 * k + 2);
  }
  // Frequencies in the order given; a usable table switches the port's correction on.
  range.SetPowerCorrRange(port, TPowerCorrRange::CreateFromData(stimuli, corrections));
}

// ---- Acquisition --------------------------------------------------------------------------

// For one power-meter calibration the node's port is the channel's calibration port and
// the node's channel the active window (the meter run reads the active channel), for as
// long as the call is in service, parked included; both are put back however the run
// ends, except when the program shut down meanwhile and the windows are gone.
class TAcquireScope {
 public:
  TAcquireScope(TMain& main, const TNode& node, int port)
      : Node(node), OldPort(CalDataOf(*NodeMeasuredChannel(node).CalData).PowerCalPort),
        OldView(main.ActiveViewIndex) {
    CalDataOf(*NodeMeasuredChannel(node).CalData).SetPowerCalPort(port);
    main.SetActiveView(node.Channel());
  }
  ~TAcquireScope() {
    TMain* main = Main.get();
    if (!main || main->ShutdownDone()) return;
    try {
      TChannel& channel = NodeMeasuredChannel(Node);
      if (channel.CalData) CalDataOf(*channel.CalData).SetPowerCalPort(OldPort);
      main->SetActiveView(OldView);
    } catch (...) {
      // A channel no longer there has nothing to restore.
    }
  }
  TAcquireScope(const TAcquireScope&) = delete;
  TAcquireScope& operator=(const TAcquireScope&) = delete;

 private:
  TNode Node;
  int OldPort;
  int OldView;
};

void AcquirePowerCorrection(const TNode& node) {
  TMain& main = MainModel();
  const int port = NodePort(node, PortSlot);
  // A node kept while the layout shrank must not measure a channel no window shows.
  if (node.Channel() >= main.ChannelCount) Raise(CommandError::ChannelIndexOutOfRange);
  TChannel& channel = NodeMeasuredChannel(node);
  TCalibrator* calibrator = main.Calibrator.get();
  if (!calibrator || !channel.CalData || !channel.Range) Raise(CommandError::ExecutionError);
  // A run already waiting for the meter is refused before anything is switched over.
  if (calibrator->PowerRunActive) Raise(CommandError::ExecutionError);
  TAcquireScope scope(main, node, port);
  // A run that measured nothing is no acquisition: the client learns it, and the data stay
  // as they were (only the status bar would tell otherwise).
  if (calibrator->RunPowerCal(&channel)) return;
  // The program ended meanwhile: the calibrator may be gone.
  if (main.ShutdownDone()) Raise(CommandError::ExecutionError);
  Raise(CommandError::HardwarePowerMeter, calibrator->PowerRunFault);
}

}  // namespace

void RegisterSourceMembers(TMemberTable& table) {
  // ---- Power sweep range.
  RangeRealMember(table, Power, "CENTer", [](TScanRange& r) { return r.GetPowerCenter(); }, &TStimulusRange::SetPowerCenter);
  RangeRealMember(table, Power, "SPAN", [](TScanRange& r) { return r.GetPowerSpan(); }, &TStimulusRange::SetPowerSpan);
  RangeRealMember(table, Power, "STARt", [](TScanRange& r) { return r.PowerStart; }, &TStimulusRange::SetPowerStart);
  RangeRealMember(table, Power, "STOP", [](TScanRange& r) { return r.PowerStop; }, &TStimulusRange::SetPowerStop);

  // ---- Fixed power and slope.
  RangeRealMember(table, Amplitude, "AMPLitude", [](TScanRange& r) { return r.FixedPower; }, &TStimulusRange::SetFixedPower);
  RangeRealMember(table, Slope, "DATA", [](TScanRange& r) { return r.PowerSlope; }, &TStimulusRange::SetPowerSlope);
  table.Get(Slope, "STATe", [](const TNode& node, TArgs) { return Variant(NodeRange(node).PowerSlopeEnable); });
  table.Put(Slope, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetPowerSlopeEnable(VariantToBool(args[0]));
    return Variant();
  });

  // ---- Power correction of the port.
  table.Get(Correction, "STATe", [](const TNode& node, TArgs) {
    return Variant(NodeRange(node).GetPowerCorrEnabled(NodePort(node, PortSlot)));
  });
  table.Put(Correction, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetPowerCorrEnabled(NodePort(node, PortSlot), VariantToBool(args[0]));
    return Variant();
  });
  table.Get(Correction, "DATA", [](const TNode& node, TArgs) {
    return ReadCorrectionTable(NodeRange(node), NodePort(node, PortSlot));
  });
  table.Put(Correction, "DATA", [](const TNode& node, TArgs args) {
    WriteCorrectionTable(NodeRange(node), NodePort(node, PortSlot), args[0]);
    return Variant();
  });
  // The meter's readings take their time: the call parks between them.
  table.Method(
      Collect, "ACQuire",
      [](const TNode& node, TArgs) {
        AcquirePowerCorrection(node);
        return Variant();
      },
      TMemberWaits::Yes);
}
