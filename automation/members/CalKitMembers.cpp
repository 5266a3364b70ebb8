// The calibration kits over remote control: the active kit's label, factory reset and
// choice, which of its standards serve as open, short, load and thru, and every parameter
// of each standard. The kits belong to the instrument, not to a channel: every member acts
// on the kit active at the call, and a standard node keeps only the standard's number.
//
// A standard node is made for any number 1 to 11 whatever the kit holds; its members
// refuse a number the active kit has no standard for with 222 "Data out of range", get
// and put alike, and touch no standard.

#include <cstdint>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStd.h"

namespace {

constexpr const char* CalKitNode = "ISCPI_SENSe_CORRection_COLLect_CKIT";
constexpr const char* CalKitOrder = "ISCPI_SENSe_CORRection_COLLect_CKIT_ORDer";
constexpr const char* CalKitStandard = "ISCPI_SENSe_CORRection_COLLect_CKIT_STAN";

TCalKitsDM& CalKitStore() {
  TCalKitsDM* store = GetCalKitStore();
  if (!store) Raise(CommandError::ExecutionError);
  return *store;
}

TCalKit& ActiveCalKit() {
  TCalKit* kit = CalKitStore().GetActiveKit();
  if (!kit) Raise(CommandError::ExecutionError);
  return *kit;
}

// The standard a STAN node addresses in the kit active now: the number its getter
// captured last.
TCalStd& NodeStandard(const TNode& node) {
  const std::int32_t index = node.Count == 0 ? -1 : node.Index[node.Count - 1u];
  TCalStd* standard = ActiveCalKit().GetStd(index);
  if (!standard) Raise(CommandError::DataOutOfRange);
  return *standard;
}

// A port of the order members, 1 or 2, as 0-based; 222 otherwise.
int KitPort(std::int64_t port) {
  if (port < 1 || port > 2) Raise(CommandError::DataOutOfRange);
  return static_cast<int>(port - 1);
}

// The two ports of the thru: each 1 or 2 (222), then different (220).
void CheckThruPorts(std::int64_t first, std::int64_t second) {
  KitPort(first);
  KitPort(second);
  if (first == second) Raise(CommandError::ParameterError);
}

// Moves the kit's selection to the standard the client numbered and checks its kind; a
// standard of another kind is 220 with the selection moved, as the kit editor then shows.
void SelectKitStandard(TCalKit& kit, std::int64_t number, TStdType kind) {
  if (number < 1 || number > kit.GetStdCount()) Raise(CommandError::DataOutOfRange);
  kit.SetSelectedStd(static_cast<int>(number - 1));
  const TCalStd* standard = kit.GetStd(kit.SelectedStd);
  if (!standard || standard->StdType != kind) Raise(CommandError::ParameterError);
}

struct TKitSlot {
  const char* Member;
  TStdType Kind;
  int (TCalKit::*Index)(int port) const;
};

constexpr TKitSlot KitSlots[] = {
    {"LOAD", stLoad, &TCalKit::GetLoadIndex},
    {"OPEN", stOpen, &TCalKit::GetOpenIndex},
    {"SHORt", stShort, &TCalKit::GetShortIndex},
};

// A value member: the field, its setter and the unit of the interface as a factor of the
// stored SI value.
struct TStandardValue {
  const char* Member;
  double TCalStd::*Field;
  void (TCalStd::*Setter)(double);
  double Factor;
};

constexpr TStandardValue StandardValues[] = {
    {"ARBitrary", &TCalStd::ArbImpedance, &TCalStd::SetArbImpedance, 1},
    {"C0", &TCalStd::C0, &TCalStd::SetC0, 1e-15},
    {"C1", &TCalStd::C1, &TCalStd::SetC1, 1e-27},
    {"C2", &TCalStd::C2, &TCalStd::SetC2, 1e-36},
    {"C3", &TCalStd::C3, &TCalStd::SetC3, 1e-45},
    {"Delay", &TCalStd::OffsetDelay, &TCalStd::SetOffsetDelay, 1},
    {"L0", &TCalStd::L0, &TCalStd::SetL0, 1e-12},
    {"L1", &TCalStd::L1, &TCalStd::SetL1, 1e-24},
    {"L2", &TCalStd::L2, &TCalStd::SetL2, 1e-33},
    {"L3", &TCalStd::L3, &TCalStd::SetL3, 1e-42},
    {"LOSS", &TCalStd::OffsetLoss, &TCalStd::SetOffsetLoss, 1},
    {"Z0", &TCalStd::OffsetZ0, &TCalStd::SetOffsetZ0, 1},
};

void RegisterKit(TMemberTable& table) {
  table.Get(CalKitNode, "LABel", [](const TNode&, TArgs) { return Variant(ActiveCalKit().Label); });
  table.Put(CalKitNode, "LABel", [](const TNode&, TArgs args) {
    ActiveCalKit().SetLabel(args[0].asString());
    return Variant();
  });
  table.Method(CalKitNode, "RESet", [](const TNode&, TArgs) {
    CalKitStore().RestoreActiveKit();
    return Variant();
  });
  table.Get(CalKitNode, "SELect", [](const TNode&, TArgs) {
    return Variant(static_cast<std::int32_t>(CalKitStore().ActiveKitIndex + 1));
  });
  table.Put(CalKitNode, "SELect", [](const TNode&, TArgs args) {
    const std::int64_t number = args[0].asInt();
    if (number < 1 || number > TCalKitsDM::KitCount) Raise(CommandError::DataOutOfRange);
    CalKitStore().SetActiveKitIndex(static_cast<int>(number - 1));
    return Variant();
  });
}

void RegisterOrder(TMemberTable& table) {
  for (const TKitSlot& slot : KitSlots) {
    table.Get(CalKitOrder, slot.Member, [&slot](const TNode&, TArgs args) {
      const int port = KitPort(args[0].asInt());
      return Variant(static_cast<std::int32_t>((ActiveCalKit().*slot.Index)(port) + 1));
    });
    table.Put(CalKitOrder, slot.Member, [&slot](const TNode&, TArgs args) {
      const int port = KitPort(args[0].asInt());
      TCalKit& kit = ActiveCalKit();
      SelectKitStandard(kit, args[1].asInt(), slot.Kind);
      kit.AssignSelectedStd(static_cast<std::uint8_t>(port + 1));
      return Variant();
    });
  }
  table.Get(CalKitOrder, "THRU", [](const TNode&, TArgs args) {
    CheckThruPorts(args[0].asInt(), args[1].asInt());
    return Variant(static_cast<std::int32_t>(ActiveCalKit().GetThruIndex() + 1));
  });
  table.Put(CalKitOrder, "THRU", [](const TNode&, TArgs args) {
    CheckThruPorts(args[0].asInt(), args[1].asInt());
    TCalKit& kit = ActiveCalKit();
    SelectKitStandard(kit, args[2].asInt(), stThru);
    // One thru serves both directions.
    kit.AssignSelectedStd(0);
    return Variant();
  });
}

void RegisterStandard(TMemberTable& table) {
  for (const TStandardValue& value : StandardValues) {
    table.Get(CalKitStandard, value.Member, [&value](const TNode& node, TArgs) {
      return Variant(NodeStandard(node).*value.Field / value.Factor);
    });
    table.Put(CalKitStandard, value.Member, [&value](const TNode& node, TArgs args) {
      (NodeStandard(node).*value.Setter)(args[0].asDouble() * value.Factor);
      return Variant();
    });
  }
  table.Get(CalKitStandard, "LABel", [](const TNode& node, TArgs) { return Variant(NodeStandard(node).Label); });
  table.Put(CalKitStandard, "LABel", [](const TNode& node, TArgs args) {
    NodeStandard(node).SetLabel(args[0].asString());
    return Variant();
  });
  table.Get(CalKitStandard, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeStandard(node).GetTypeText()); });
  table.Put(CalKitStandard, "TYPE", [](const TNode& node, TArgs args) {
    NodeStandard(node).SetTypeText(args[0].asString());
    return Variant();
  });
}

}  // namespace

void RegisterCalKitMembers(TMemberTable& table) {
  RegisterKit(table);
  RegisterOrder(table);
  RegisterStandard(table);
}
