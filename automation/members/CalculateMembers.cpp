// The CALCulate branch's own members: the traces of a channel chosen by number (count,
// measured parameter, selection, source port), the format of the active trace, and its
// data arrays. The arrays are the main remote query: each is one vector of 2N doubles,
// filled in one pass without yielding and moved into the reply, so no copy sees a vector
// being resized and no point costs an allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* Parameter = "ISCPI_CALCulate_PARameter";
constexpr const char* Selected = "ISCPI_CALCulate_SELected";
constexpr const char* Data = "ISCPI_CALCulate_SELected_DATA";

// The PARameter node's trace slot: after the channel.
constexpr int TraceSlot = 1;

TTrace& NodeParameterTrace(const TNode& node) { return NodeTrace(node, TraceSlot); }

// The first `n` points of `source` as (re, im) pairs.
Variant PairArray(const TComplexes& source, std::size_t n) {
  std::vector<double> out(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = source[i].Re;
    out[2 * i + 1] = source[i].Im;
  }
  return Variant(std::move(out));
}

// The active trace's parameter as the channel's range measured it, point by point over the
// range's own points: the corrected S-parameter, or the absolute reading of the trace's
// source port with a zero imaginary part.
Variant MeasuredArray(const TNode& node) {
  TTrace& trace = NodeActiveTrace(node);
  const TScanRange& range = *NodeChannel(node).Range;
  const std::size_t n = static_cast<std::size_t>(std::max(range.Count(), 0));
  std::vector<double> out(2 * n);
  const TMeasParam parameter = trace.Parameter;
  if (!IsAbsoluteParam(parameter)) {
    for (std::size_t i = 0; i < n; ++i) {
      const TComplex& v = *range.GetSParameter(parameter, static_cast<int>(i));
      out[2 * i] = v.Re;
      out[2 * i + 1] = v.Im;
    }
  } else {
    const int port = trace.GetSourcePort();
    for (std::size_t i = 0; i < n; ++i) out[2 * i] = range.GetAbsoluteValue(parameter, port, static_cast<int>(i));
  }
  return Variant(std::move(out));
}

void RegisterParameter(TMemberTable& table) {
  table.Get(Parameter, "COUNt", [](const TNode& node, TArgs) { return Variant(std::int32_t{NodeChannel(node).Count()}); });
  table.Put(Parameter, "COUNt", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetTraceCount(args[0].asInt());
    return Variant();
  });
  table.Get(Parameter, "DEFine", [](const TNode& node, TArgs) { return Variant(NodeParameterTrace(node).GetParameterText()); });
  table.Put(Parameter, "DEFine", [](const TNode& node, TArgs args) {
    NodeParameterTrace(node).SetParameterText(args[0].asString());
    return Variant();
  });
  table.Method(Parameter, "SELect", [](const TNode& node, TArgs) {
    const int trace = NodeParameterTrace(node).Index;
    MainModel().SetActiveView(node.Channel());
    NodeChannel(node).SetActiveTrace(trace);
    return Variant();
  });
  table.Get(Parameter, "SPORt", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeParameterTrace(node).GetSourcePort() + 1});
  });
  table.Put(Parameter, "SPORt", [](const TNode& node, TArgs args) {
    NodeParameterTrace(node).SetSPort(ZeroBased(args[0].asInt()));
    return Variant();
  });
}

void RegisterSelected(TMemberTable& table) {
  table.Get(Selected, "FORMat", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetFormatText()); });
  table.Put(Selected, "FORMat", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFormatText(args[0].asString());
    return Variant();
  });

  table.Get(Data, "FDATa", [](const TNode& node, TArgs) {
    const TTrace& trace = NodeActiveTrace(node);
    return PairArray(trace.DisplayData, trace.DisplayData.size());
  });
  table.Get(Data, "FMEMory", [](const TNode& node, TArgs) {
    const TTrace& trace = NodeActiveTrace(node);
    const TComplexes& memory = trace.GetDisplayMemory();
    return PairArray(memory, memory.size());
  });
  // The stored values as they are: their formatted display need not be made for it.
  table.Get(Data, "SMEMory", [](const TNode& node, TArgs) {
    const TTrace& trace = NodeActiveTrace(node);
    return PairArray(trace.Memory, trace.Memory.size());
  });
  table.Get(Data, "SDATa", [](const TNode& node, TArgs) { return MeasuredArray(node); });
}

}  // namespace

void RegisterCalculateMembers(TMemberTable& table) {
  RegisterParameter(table);
  RegisterSelected(table);
}
