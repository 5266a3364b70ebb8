// The per-trace processing of the channel's active trace: data math and memory,
// smoothing, electrical delay and phase offset, the time gate and conversion. Every member
// resolves the active trace anew and goes through the trace's own setters, which parse
// the keywords, clamp and refuse; nothing here checks a value of its own.

#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/MemberArgs.h"
#include "traces/Trace.h"

namespace {

constexpr const char* Math = "ISCPI_CALCulate_SELected_MATH";
constexpr const char* Smoothing = "ISCPI_CALCulate_SELected_SMOothing";
constexpr const char* Delay = "ISCPI_CALCulate_SELected_CORRection_EDELay";
constexpr const char* Offset = "ISCPI_CALCulate_SELected_CORRection_OFFSet";
constexpr const char* Gate = "ISCPI_CALCulate_SELected_FILTer_GATE_TIME";
constexpr const char* Conversion = "ISCPI_CALCulate_SELected_CONVersion";

std::string Text(TArgs args) { return VariantToString(args[0]); }

// A field of the active trace (a double or a flag) and its setter, which is given the
// argument as `read` converts it.
template <class T>
void TraceMember(TMemberTable& table, const char* iface, const char* member, T TTrace::*field,
                 void (TTrace::*setter)(T), T (*read)(TArgs)) {
  table.Get(iface, member, [field](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).*field); });
  table.Put(iface, member, [setter, read](const TNode& node, TArgs args) {
    (NodeActiveTrace(node).*setter)(read(args));
    return Variant();
  });
}

void RealMember(TMemberTable& table, const char* iface, const char* member, double TTrace::*field,
                void (TTrace::*setter)(double)) {
  TraceMember(table, iface, member, field, setter, ArgReal);
}

void FlagMember(TMemberTable& table, const char* iface, const char* member, bool TTrace::*field,
                void (TTrace::*setter)(bool)) {
  TraceMember(table, iface, member, field, setter, ArgFlag);
}

void KeywordMember(TMemberTable& table, const char* iface, const char* member,
                   std::string (TTrace::*getter)() const, void (TTrace::*setter)(const std::string&)) {
  table.Get(iface, member, [getter](const TNode& node, TArgs) { return Variant((NodeActiveTrace(node).*getter)()); });
  table.Put(iface, member, [setter](const TNode& node, TArgs args) {
    (NodeActiveTrace(node).*setter)(Text(args));
    return Variant();
  });
}

}  // namespace

void RegisterMathMembers(TMemberTable& table) {
  KeywordMember(table, Math, "FUNCtion", &TTrace::GetDataMathText, &TTrace::SetDataMathText);
  table.Method(Math, "MEMorize", [](const TNode& node, TArgs) {
    TTrace& trace = NodeActiveTrace(node);
    trace.StoreDataToMemory();
    // Only a data-only display is widened to show the new memory; a display the operator
    // chose otherwise is kept.
    if (trace.TraceDisplay == TTraceDisplay::Data) trace.SetTraceDisplay(TTraceDisplay::DataAndMemory);
    return Variant();
  });

  RealMember(table, Smoothing, "APPerture", &TTrace::SmoAperture, &TTrace::SetSmoAperture);
  FlagMember(table, Smoothing, "STATe", &TTrace::Smoothing, &TTrace::SetSmoothing);

  RealMember(table, Delay, "TIME", &TTrace::ElectricalDelay, &TTrace::SetElectricalDelay);
  RealMember(table, Offset, "PHASe", &TTrace::PhaseOffset, &TTrace::SetPhaseOffset);

  table.Get(Gate, "CENTer", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetGatingCenter()); });
  table.Put(Gate, "CENTer", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetGatingCenter(ArgReal(args));
    return Variant();
  });
  table.Get(Gate, "SPAN", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetGatingSpan()); });
  table.Put(Gate, "SPAN", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetGatingSpan(ArgReal(args));
    return Variant();
  });
  RealMember(table, Gate, "STARt", &TTrace::GatingStart, &TTrace::SetGatingStart);
  RealMember(table, Gate, "STOP", &TTrace::GatingStop, &TTrace::SetGatingStop);
  FlagMember(table, Gate, "STATe", &TTrace::Gating, &TTrace::SetGating);
  KeywordMember(table, Gate, "SHAPe", &TTrace::GetGatingShapeText, &TTrace::SetGatingShapeText);
  KeywordMember(table, Gate, "TYPE", &TTrace::GetGatingTypeText, &TTrace::SetGatingTypeText);

  KeywordMember(table, Conversion, "FUNCtion", &TTrace::GetConvFunctionText, &TTrace::SetConvFunctionText);
  FlagMember(table, Conversion, "STATe", &TTrace::Conversion, &TTrace::SetConversion);
}
