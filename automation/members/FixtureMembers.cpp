// The fixture simulator of a channel: de-embedding and embedding networks per port, read
// from Touchstone two-port files, and the port impedance conversion. They act on the
// channel's range, so every trace of the channel sees them.
//
// A network file name from a client is read inside the data root: a name that climbs out
// is refused with 200 "Execution error" before any file is looked at, and the network,
// its switch and the stored name stay as they were. So does a file that is not there
// (256 "File name not found") or that gives no network (200 with the reason): a mistyped
// name must not switch the operator's fixture off and answer ok. The name stored and read
// back is the text the client gave, whatever path it was read from.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/RemoteFileName.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"

namespace {

constexpr const char* ZConversion = "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion";
constexpr const char* ZConversionZ0 = "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0";

// The port a PORT getter captured after the channel.
constexpr int FixturePortSlot = 1;

int FixturePort(const TNode& node) { return NodePort(node, FixturePortSlot); }

// One of the two network branches: its nodes and the range's fields and operations.
struct TFixtureBranch {
  const char* PortNode;
  const char* UserNode;
  std::array<std::uint8_t, 2> TScanRange::*Enabled;
  std::array<std::string, 2> TScanRange::*File;
  void (TScanRange::*SetEnabled)(int port, bool value);
  void (TScanRange::*TakeNetwork)(int port, TFixtParam network, const std::string& file);
};

const TFixtureBranch FixtureBranches[] = {
    {"ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER",
     &TScanRange::DeembEnabled, &TScanRange::DeembFile, &TScanRange::SetDeembEnabled,
     &TScanRange::TakeDeembNetwork},
    {"ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER",
     &TScanRange::EmbEnabled, &TScanRange::EmbFile, &TScanRange::SetEmbEnabled,
     &TScanRange::TakeEmbNetwork},
};

// Loads a port's network from the client's file, read once: a file that is not there or
// gives no network is refused and changes nothing. A network read is the port's, with the
// client's text as its name; loading never switches the function on.
void LoadFixtureFile(const TFixtureBranch& branch, const TNode& node, const std::string& text) {
  TScanRange& range = NodeRange(node);
  const int port = FixturePort(node);
  const TRemoteFileName mapped = ResolveRemoteFileName(GetDataRoot(), text);
  if (mapped.ControlByte >= 0) Raise(CommandError::ExecutionError, ControlCharacterRefusal(text, mapped.ControlByte));
  if (mapped.Refused()) Raise(CommandError::ExecutionError);
  // A bare name stays bare, so the range puts the fixture folder in front.
  const std::string& path = mapped.Path;
  if (!InsideDataRoot(GetDataRoot(), MakeS2PPath(path, false))) Raise(CommandError::ExecutionError);
  TFixtParam network;
  std::string why;
  const TFixtFileFault fault = network.LoadFromFile(path, &why);
  if (fault == TFixtFileFault::Missing) Raise(CommandError::FileNameNotFound, QuotedUserText(MakeS2PPath(path, false)));
  if (fault != TFixtFileFault::None) Raise(CommandError::ExecutionError, why);
  (range.*branch.TakeNetwork)(port, std::move(network), path);
  (range.*branch.File)[static_cast<std::size_t>(port)] = text;
}

void RegisterFixtureBranch(TMemberTable& table, const TFixtureBranch& branch) {
  table.Get(branch.PortNode, "STATe", [&branch](const TNode& node, TArgs) {
    const int port = FixturePort(node);
    return Variant((NodeRange(node).*branch.Enabled)[static_cast<std::size_t>(port)] != 0);
  });
  table.Put(branch.PortNode, "STATe", [&branch](const TNode& node, TArgs args) {
    TScanRange& range = NodeRange(node);
    (range.*branch.SetEnabled)(FixturePort(node), VariantToBool(args[0]));
    return Variant();
  });
  table.Get(branch.UserNode, "FILename", [&branch](const TNode& node, TArgs) {
    const int port = FixturePort(node);
    return Variant((NodeRange(node).*branch.File)[static_cast<std::size_t>(port)]);
  });
  table.Put(branch.UserNode, "FILename", RemoteFileMember([&branch](const TNode& node, TArgs args) {
    LoadFixtureFile(branch, node, args[0].asString());
    return Variant();
  }));
}

}  // namespace

void RegisterFixtureMembers(TMemberTable& table) {
  for (const TFixtureBranch& branch : FixtureBranches) RegisterFixtureBranch(table, branch);

  // One switch for both ports; the impedances are per port.
  table.Get(ZConversion, "STATe", [](const TNode& node, TArgs) { return Variant(NodeRange(node).ZConvEnabled != 0); });
  table.Put(ZConversion, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetZConvEnabled(VariantToBool(args[0]));
    return Variant();
  });
  table.Get(ZConversionZ0, "R", [](const TNode& node, TArgs) {
    const int port = FixturePort(node);
    return Variant(NodeRange(node).ZConvValue[static_cast<std::size_t>(port)]);
  });
  table.Put(ZConversionZ0, "R", [](const TNode& node, TArgs args) {
    NodeRange(node).SetZConvValue(FixturePort(node), args[0].asDouble());
    return Variant();
  });
}
