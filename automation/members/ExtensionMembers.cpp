// The port extension of a channel (the added delay and the loss terms of each port), the
// system reference impedance, and the receiver calibration of a channel: its switch per
// receiving port and the measurement that builds it.
//
// The range's loss accessors address the port its selection names, so every loss member,
// get or put, selects its node's port first. The selection stays, also when the term
// number is then refused: a client that reads the selection afterwards sees the port it
// last addressed.

#include <cstdint>

#include "automation/CalibratorRun.h"
#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"

namespace {

constexpr const char* ExtensionNode = "ISCPI_SENSe_CORRection_EXTension";
constexpr const char* ExtensionPort = "ISCPI_SENSe_CORRection_EXTension_PORT";
constexpr const char* ExtensionInclude = "ISCPI_SENSe_CORRection_EXTension_PORT_INCLude";
constexpr const char* ImpedanceInput = "ISCPI_SENSe_CORRection_IMPedance_INPut";
constexpr const char* ReceiverNode = "ISCPI_SENSe_CORRection_RECeiver";
constexpr const char* ReceiverCollect = "ISCPI_SENSe_CORRection_RECeiver_COLLect";

// The port a PORT or RECeiver getter captured after the channel.
constexpr int ExtPortSlot = 1;
// The loss term an INCLude getter captured, unchecked.
constexpr int ExtTermSlot = 2;

int ExtPort(const TNode& node) { return NodePort(node, ExtPortSlot); }

// The channel's range with the node's port selected for the loss accessors.
TScanRange& SelectedRange(const TNode& node) {
  TScanRange& range = NodeRange(node);
  range.SetExtSelectPort(ExtPort(node));
  return range;
}

// A loss term number, 1 or 2 at the interface; 222 otherwise.
bool FirstLossTerm(std::int64_t term) {
  if (term != 1 && term != 2) Raise(CommandError::DataOutOfRange);
  return term == 1;
}

TCalKitsDM& KitStore() {
  TCalKitsDM* store = GetCalKitStore();
  if (!store) Raise(CommandError::ExecutionError);
  return *store;
}

// A value of one of the two loss terms of the node's port: the term number first, then (put)
// the value.
void LossTermMember(TMemberTable& table, const char* member, double (TScanRange::*get1)() const,
                    double (TScanRange::*get2)() const, void (TScanRange::*set1)(double),
                    void (TScanRange::*set2)(double)) {
  table.Get(ExtensionPort, member, [get1, get2](const TNode& node, TArgs args) {
    TScanRange& range = SelectedRange(node);
    return Variant(FirstLossTerm(args[0].asInt()) ? (range.*get1)() : (range.*get2)());
  });
  table.Put(ExtensionPort, member, [set1, set2](const TNode& node, TArgs args) {
    TScanRange& range = SelectedRange(node);
    const auto set = FirstLossTerm(args[0].asInt()) ? set1 : set2;
    (range.*set)(args[1].asDouble());
    return Variant();
  });
}

void RegisterPortExtension(TMemberTable& table) {
  table.Get(ExtensionNode, "STATe", [](const TNode& node, TArgs) {
    return Variant(NodeRange(node).PortExtensionsEnabled != 0);
  });
  table.Put(ExtensionNode, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetPortExtensionsEnabled(VariantToBool(args[0]));
    return Variant();
  });

  table.Get(ExtensionPort, "TIME", [](const TNode& node, TArgs) {
    return Variant(NodeRange(node).GetPortExtension(ExtPort(node)));
  });
  table.Put(ExtensionPort, "TIME", [](const TNode& node, TArgs args) {
    NodeRange(node).SetPortExtension(ExtPort(node), args[0].asDouble());
    return Variant();
  });
  table.Get(ExtensionPort, "LDC", [](const TNode& node, TArgs) {
    return Variant(SelectedRange(node).GetExtLossAtDC());
  });
  table.Put(ExtensionPort, "LDC", [](const TNode& node, TArgs args) {
    SelectedRange(node).SetExtLossAtDC(args[0].asDouble());
    return Variant();
  });
  LossTermMember(table, "LOSS", &TScanRange::GetExtLoss1, &TScanRange::GetExtLoss2, &TScanRange::SetExtLoss1,
                 &TScanRange::SetExtLoss2);
  LossTermMember(table, "FREQuency", &TScanRange::GetExtFreq1, &TScanRange::GetExtFreq2, &TScanRange::SetExtFreq1,
                 &TScanRange::SetExtFreq2);

  // The node holds the term as the getter's argument minus one; it is tested here, after
  // the selection.
  auto includedFirst = [](const TNode& node) {
    return FirstLossTerm(static_cast<std::int64_t>(node.Index[ExtTermSlot]) + 1);
  };
  table.Get(ExtensionInclude, "STATe", [includedFirst](const TNode& node, TArgs) {
    TScanRange& range = SelectedRange(node);
    return Variant(includedFirst(node) ? range.GetExtLoss1Enabled() : range.GetExtLoss2Enabled());
  });
  table.Put(ExtensionInclude, "STATe", [includedFirst](const TNode& node, TArgs args) {
    TScanRange& range = SelectedRange(node);
    const bool value = VariantToBool(args[0]);
    if (includedFirst(node))
      range.SetExtLoss1Enabled(value);
    else
      range.SetExtLoss2Enabled(value);
    return Variant();
  });
}

void RegisterImpedance(TMemberTable& table) {
  table.Get(ImpedanceInput, "MAGNitude", [](const TNode&, TArgs) { return Variant(KitStore().SystemZ0); });
  table.Put(ImpedanceInput, "MAGNitude", [](const TNode&, TArgs args) {
    KitStore().SetSystemZ0(args[0].asDouble());
    return Variant();
  });
}

void RegisterReceiver(TMemberTable& table) {
  table.Get(ReceiverNode, "STATe", [](const TNode& node, TArgs) {
    return Variant(NodeRange(node).GetRcvCorrEnabled(ExtPort(node)));
  });
  table.Put(ReceiverNode, "STATe", [](const TNode& node, TArgs args) {
    NodeRange(node).SetRcvCorrEnabled(ExtPort(node), VariantToBool(args[0]));
    return Variant();
  });
  table.Put(
      ReceiverCollect, "ACQuire",
      [](const TNode& node, TArgs args) {
        const std::int64_t source = args[0].asInt();
        if (source < 1 || source > 2) Raise(CommandError::DataOutOfRange);
        const int receiver = ExtPort(node);
        TChannel& channel = NodeMeasuredChannel(node);
        RunCalibratorMeasurement([&](TCalibrator& calibrator) {
          calibrator.MeasureReceiverCal(&channel, receiver, static_cast<int>(source - 1));
        });
        return Variant();
      },
      TMemberWaits::Yes);
}

}  // namespace

void RegisterExtensionMembers(TMemberTable& table) {
  RegisterPortExtension(table);
  RegisterImpedance(table);
  RegisterReceiver(table);
}
