// The SERVice branch: the instrument's capacity and the operator's current selection. All
// queries; the fixed capacities are the program's constants.

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "engine/link/Device.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

constexpr std::int32_t ChannelCapacity = 16;
constexpr std::int32_t TraceCapacity = 16;
constexpr std::int32_t PortCount = 2;

// Looks the device up anew on every call, so a query made while there is no device ends in an
// execution error instead of a null dereference.
TDevice& ProgramDevice() {
  TDevice* device = Device.get();
  if (!device) Raise(CommandError::ExecutionError);
  return *device;
}

}  // namespace

void RegisterServiceMembers(TMemberTable& table) {
  // ActiveViewIndex counts from 0 and the client's channel numbers from 1: index 0 is reported as
  // 1.
  table.Get("ISCPI_SERVice_CHANnel", "ACTive",
            [](const TNode&, TArgs) { return Variant(MainModel().ActiveViewIndex + 1); });
  table.Get("ISCPI_SERVice_CHANnel", "COUNt", [](const TNode&, TArgs) { return Variant(ChannelCapacity); });
  // Unlike the other queries here, this one uses its node: NodeChannel resolves the channel, so
  // the answer is that channel's active trace, again shifted from 0-based to 1-based.
  table.Get("ISCPI_SERVice_CHANnel_TRACe", "ACTive",
            [](const TNode& node, TArgs) { return Variant(NodeChannel(node).ActiveTraceIndex + 1); });
  table.Get("ISCPI_SERVice_CHANnel_TRACe", "COUNt", [](const TNode&, TArgs) { return Variant(TraceCapacity); });
  table.Get("ISCPI_SERVice_PORT", "COUNt", [](const TNode&, TArgs) { return Variant(PortCount); });
  // The braces fix the Variant's integer type as 32 bits and make a narrowing conversion of
  // MaxPoints a compile error.
  table.Get("ISCPI_SERVice_SWEep", "POINts",
            [](const TNode&, TArgs) { return Variant(std::int32_t{ProgramDevice().MaxPoints}); });
  table.Get("ISCPI_SERVice_SWEep_FREQuency", "MAXimum",
            [](const TNode&, TArgs) { return Variant(ProgramDevice().GetMaxFrequency()); });
  table.Get("ISCPI_SERVice_SWEep_FREQuency", "MINimum",
            [](const TNode&, TArgs) { return Variant(ProgramDevice().MinFrequency); });
}
