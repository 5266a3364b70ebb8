// Three analyses of a channel's active trace: the marker statistics, the analysis
// functions run on demand with their result list, and the time-domain transform with the
// harmonic grid of the low-pass transform. Every node holds the channel only.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "core/AsciiText.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

constexpr const char* Statistics = "ISCPI_CALCulate_SELected_MSTatistics";
constexpr const char* StatDomain = "ISCPI_CALCulate_SELected_MSTatistics_DOMain";
constexpr const char* StatMarkers = "ISCPI_CALCulate_SELected_MSTatistics_DOMain_MARKer";
constexpr const char* Function = "ISCPI_CALCulate_SELected_FUNCtion";
constexpr const char* FunctionDomain = "ISCPI_CALCulate_SELected_FUNCtion_DOMain";
constexpr const char* Time = "ISCPI_CALCulate_SELected_TRANsform_TIME";
constexpr const char* Impulse = "ISCPI_CALCulate_SELected_TRANsform_TIME_IMPulse";
constexpr const char* Step = "ISCPI_CALCulate_SELected_TRANsform_TIME_STEP";

// A 1-based marker number of the interface as a model index; numbers are clamped, so no
// marker beyond the 16 is ever named.
int MarkerIndexOf(std::int32_t oneBased) { return std::clamp<std::int32_t>(oneBased, 1, TMarkers::MarkerCount) - 1; }

// Computes the statistics afresh at each read, whether or not the statistics display flag is on.
// The span is the trace's whole axis unless the marker range is on and both its markers are valid;
// a bad index falls back to the axis and raises nothing. The reply is three numbers in fixed
// order: mean, deviation, peak to peak.
Variant StatisticsData(const TNode& node) {
  const TTrace& trace = NodeActiveTrace(node);
  const TMarkers& markers = NodeMarkers(node);
  double start = trace.AxisStart, stop = trace.AxisStop;
  if (markers.StatRange && TMarkers::IsValidIndex(markers.StatStart) && TMarkers::IsValidIndex(markers.StatStop)) {
    start = markers.Marker(markers.StatStart)->GetStimulus();
    stop = markers.Marker(markers.StatStop)->GetStimulus();
    // The two markers may stand in either order: a start marker at 3 GHz and a stop marker at 1
    // GHz give the span 1 to 3 GHz.
    if (stop < start) std::swap(start, stop);
  }
  double mean = 0, deviation = 0, peakToPeak = 0;
  trace.GetStatistics(start, stop, mean, deviation, peakToPeak);
  return Variant(std::vector<double>{mean, deviation, peakToPeak});
}

// The position of a keyword is its code: POS 0, NEG 1, BOTH 2. PolarityText and SetPolarityText
// both rely on this order, and the upper bound in PolarityText has to follow the array's size.
constexpr std::array<std::string_view, 3> PolarityKeywords{"POS", "NEG", "BOTH"};

// A code outside 0 to 2 reads as POS, which also keeps the array index in range.
std::string PolarityText(std::int32_t code) {
  return std::string(code >= 0 && code <= 2 ? PolarityKeywords[static_cast<std::size_t>(code)] : "POS");
}

// Calls set with the code of each keyword the text begins with; other text sets nothing.
template <class TSet>
void SetPolarityText(const std::string& text, TSet set) {
  // The text may be longer than the keyword: "negative" sets 1, while "PO" is too short and sets
  // nothing. No keyword begins another, so set runs at most once.
  for (std::size_t code = 0; code < PolarityKeywords.size(); ++code)
    if (StartsWithIgnoringCase(text, PolarityKeywords[code])) set(static_cast<int>(code));
}

// Flattens the result list to Re, Im, Re, Im, so the reply is twice as long as POINts says: 3
// results give 6 numbers, and an empty list gives an empty array.
Variant FunctionData(const TNode& node) {
  const TTrace& trace = NodeActiveTrace(node);
  std::vector<double> pairs;
  pairs.reserve(trace.FunctionResults.size() * 2);
  for (const TComplex& result : trace.FunctionResults) {
    pairs.push_back(result.Re);
    pairs.push_back(result.Im);
  }
  return Variant(std::move(pairs));
}

// Puts the points on whole multiples of the start frequency: the start comes down to
// stop / N where the instrument reaches it, then the stop follows N times the start.
void MakeHarmonicGrid(const TNode& node) {
  // Checked before the range is touched, so a call without a device fails with the grid unchanged.
  const TDevice* device = Device.get();
  if (!device) Raise(CommandError::ExecutionError);
  const double n = NodeRange(node).Points;
  // With 201 points and a minimum of 300 kHz, the stop must be at least 60.3 MHz. A stop of 8.04
  // GHz then asks for a start of 40 MHz; a stop of 50 MHz leaves the start alone, and only the
  // stop moves.
  if (n * device->MinFrequency <= NodeRange(node).FrequencyStop)
    NodeRange(node).SetStartFrequency(NodeRange(node).FrequencyStop / n);
  // Must come after the start is set, and reads it back from the range, so the stop is N times the
  // start actually stored, even if the setter adjusted it.
  NodeRange(node).SetStopFrequency(n * NodeRange(node).FrequencyStart);
}

// The handlers keep no model object: each finds the markers from its node at the call, so it acts
// on whatever trace is active then.
void RegisterStatistics(TMemberTable& table) {
  table.Get(Statistics, "DATA", [](const TNode& node, TArgs) { return StatisticsData(node); });
  table.Get(Statistics, "STATe", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).Statistics); });
  table.Put(Statistics, "STATe", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetStatistics(args[0].asBool());
    return Variant();
  });
  table.Get(StatDomain, "STATe", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).StatRange); });
  table.Put(StatDomain, "STATe", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetStatRange(args[0].asBool());
    return Variant();
  });
  // The model counts markers from 0 and the interface from 1. The put clamps through
  // MarkerIndexOf, so with 16 markers a client's 0 becomes index 0 and 99 becomes index 15,
  // without an error.
  table.Get(StatMarkers, "STARt", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeMarkers(node).StatStart + 1});
  });
  table.Put(StatMarkers, "STARt", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetStatStart(MarkerIndexOf(args[0].asInt()));
    return Variant();
  });
  table.Get(StatMarkers, "STOP", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeMarkers(node).StatStop + 1});
  });
  // A stop marker below the start marker is accepted here; StatisticsData puts their stimuli in
  // order when it reads them.
  table.Put(StatMarkers, "STOP", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetStatStop(MarkerIndexOf(args[0].asInt()));
    return Variant();
  });
}

void RegisterFunctions(TMemberTable& table) {
  table.Get(Function, "DATA", [](const TNode& node, TArgs) { return FunctionData(node); });
  // Returns nothing itself: the client reads the outcome through POINts and DATA, which only
  // report the stored list and never run the analysis.
  table.Method(Function, "EXECute", [](const TNode& node, TArgs) {
    NodeActiveTrace(node).ExecuteFunction();
    return Variant();
  });
  table.Get(Function, "POINts", [](const TNode& node, TArgs) {
    return Variant(static_cast<std::int32_t>(NodeActiveTrace(node).FunctionResults.size()));
  });
  table.Get(Function, "PEXCursion", [](const TNode& node, TArgs) {
    return Variant(NodeActiveTrace(node).FunctionPeakExcursion);
  });
  table.Put(Function, "PEXCursion", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionPeakExcursion(args[0].asDouble());
    return Variant();
  });
  table.Get(Function, "PPOLarity", [](const TNode& node, TArgs) {
    return Variant(PolarityText(NodeActiveTrace(node).FunctionPeakPolarity));
  });
  // Text that begins with no keyword leaves the polarity as it was, and the call still returns
  // normally.
  table.Put(Function, "PPOLarity", [](const TNode& node, TArgs args) {
    // Capturing the node by reference is sound because SetPolarityText calls the lambda before it
    // returns and does not keep it.
    SetPolarityText(args[0].asString(), [&node](int code) { NodeActiveTrace(node).SetFunctionPeakPolarity(code); });
    return Variant();
  });
  table.Get(Function, "TARGet", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).FunctionTarget); });
  table.Put(Function, "TARGet", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionTarget(args[0].asDouble());
    return Variant();
  });
  table.Get(Function, "TTRansition", [](const TNode& node, TArgs) {
    return Variant(PolarityText(NodeActiveTrace(node).FunctionTargetTransition));
  });
  // Shares the keywords and the prefix rule of PPOLarity but stores its code in a separate field,
  // so neither setting disturbs the other.
  table.Put(Function, "TTRansition", [](const TNode& node, TArgs args) {
    SetPolarityText(args[0].asString(),
                    [&node](int code) { NodeActiveTrace(node).SetFunctionTargetTransition(code); });
    return Variant();
  });
  table.Get(Function, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).FunctionType); });
  table.Put(Function, "TYPE", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionType(args[0].asString());
    return Variant();
  });

  // The coupling flag belongs to the channel, while the start, stop and state below belong to the
  // active trace. Choosing another active trace can therefore change what those three read, but
  // not this one.
  table.Get(FunctionDomain, "COUPle", [](const TNode& node, TArgs) {
    return Variant(NodeChannel(node).FunctionDomainCoupled);
  });
  table.Put(FunctionDomain, "COUPle", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetFunctionDomainCoupled(args[0].asBool());
    return Variant();
  });
  table.Get(FunctionDomain, "STARt", [](const TNode& node, TArgs) {
    return Variant(NodeActiveTrace(node).FunctionDomainStart);
  });
  table.Put(FunctionDomain, "STARt", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionDomainStart(args[0].asDouble());
    return Variant();
  });
  table.Get(FunctionDomain, "STATe", [](const TNode& node, TArgs) {
    return Variant(NodeActiveTrace(node).FunctionDomainState);
  });
  table.Put(FunctionDomain, "STATe", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionDomainState(args[0].asBool());
    return Variant();
  });
  table.Get(FunctionDomain, "STOP", [](const TNode& node, TArgs) {
    return Variant(NodeActiveTrace(node).FunctionDomainStop);
  });
  table.Put(FunctionDomain, "STOP", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetFunctionDomainStop(args[0].asDouble());
    return Variant();
  });
}

void RegisterTimeDomain(TMemberTable& table) {
  // Center and span go through trace methods, while start and stop below are read straight from
  // their fields.
  table.Get(Time, "CENTer", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetTransformCenter()); });
  table.Put(Time, "CENTer", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformCenter(args[0].asDouble());
    return Variant();
  });
  table.Get(Time, "SPAN", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetTransformSpan()); });
  table.Put(Time, "SPAN", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformSpan(args[0].asDouble());
    return Variant();
  });
  table.Get(Time, "STARt", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).TransformStart); });
  table.Put(Time, "STARt", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformStart(args[0].asDouble());
    return Variant();
  });
  table.Get(Time, "STOP", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).TransformStop); });
  table.Put(Time, "STOP", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformStop(args[0].asDouble());
    return Variant();
  });
  table.Get(Time, "KBESsel", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).TransformKiser); });
  table.Put(Time, "KBESsel", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformKiser(args[0].asDouble());
    return Variant();
  });
  table.Get(Time, "STATe", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).Transform); });
  table.Put(Time, "STATe", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransform(args[0].asBool());
    return Variant();
  });
  table.Get(Time, "STIMulus", [](const TNode& node, TArgs) {
    return Variant(NodeActiveTrace(node).GetTransformStimulusText());
  });
  table.Put(Time, "STIMulus", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformStimulusText(args[0].asString());
    return Variant();
  });
  table.Get(Time, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetTransformTypeText()); });
  table.Put(Time, "TYPE", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetTransformTypeText(args[0].asString());
    return Variant();
  });
  // Unlike the other members of this node, this one changes the channel's frequency range and not
  // the trace's transform settings. The number of points stays as it is.
  table.Method(Time, "LPFRequency", [](const TNode& node, TArgs) {
    MakeHarmonicGrid(node);
    return Variant();
  });
  // The impulse width and the step rise time are the one width of the present type.
  for (const auto& [iface, member] : {std::pair{Impulse, "WIDTh"}, std::pair{Step, "RTIMe"}}) {
    // Both names get the same handlers, so a value written through WIDTh is also what RTIMe reads.
    // The lambdas capture nothing, so they do not depend on the loop's variables after it ends.
    table.Get(iface, member, [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).GetTransformWidth()); });
    table.Put(iface, member, [](const TNode& node, TArgs args) {
      NodeActiveTrace(node).SetTransformWidth(args[0].asDouble());
      return Variant();
    });
  }
}

}  // namespace

// The three groups register under different interface names, so no entry is made twice and their
// order does not matter.
void RegisterAnalysisMembers(TMemberTable& table) {
  RegisterStatistics(table);
  RegisterFunctions(table);
  RegisterTimeDomain(table);
}
