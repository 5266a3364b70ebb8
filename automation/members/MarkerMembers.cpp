// The markers of a channel's active trace: state, activation, position and readout,
// coupling, the reference marker, the marker search with its range, and the bandwidth
// search. A marker node holds a position in the marker list, not a marker: every call
// takes the list of whichever trace is active at that moment.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// Each entry below pairs a node name with a member name and a small function that resolves its
// target afresh from the node. Three owners hold the state: a single marker through Mk, the active
// trace's marker list through NodeMarkers, and the channel through NodeChannel. Which one a
// function picks decides how far a write reaches, so a setting addressed through one marker's node
// may well apply to the others too.
constexpr const char* Marker = "ISCPI_CALCulate_SELected_MARKer";
constexpr const char* Bandwidth = "ISCPI_CALCulate_SELected_MARKer_BWIDth";
constexpr const char* Reference = "ISCPI_CALCulate_SELected_MARKer_REFerence";
constexpr const char* Search = "ISCPI_CALCulate_SELected_MARKer_FUNCtion";
constexpr const char* SearchDomain = "ISCPI_CALCulate_SELected_MARKer_FUNCtion_DOMain";

// The node's marker slot: after the channel.
constexpr int MarkerSlot = 1;

TMarker& Mk(const TNode& node) { return NodeMarker(node, MarkerSlot); }

// Keeps the ordinary markers switched on from marker 1 without gaps; the reference marker
// only ever switches itself.
void ApplyStateRule(const TNode& node, bool on) {
  // The index counts from 0. With markers 0 to 3 on, switching 1 off also clears 2 and 3 and
  // leaves only 0; switching 2 on from an empty list turns on 0, 1 and 2.
  const int mk = Mk(node).Index;
  TMarkers& markers = NodeMarkers(node);
  if (mk == TMarkers::ReferenceMarker) {
    markers.Marker(mk)->SetEnabled(on);
  } else if (on) {
    for (int i = 0; i <= mk; ++i) markers.Marker(i)->SetEnabled(true);
  } else {
    // The loop stops short of ReferenceMarker, so clearing ordinary markers leaves the reference
    // marker as it was.
    for (int i = mk; i < TMarkers::ReferenceMarker; ++i) markers.Marker(i)->SetEnabled(false);
  }
}

void ApplyCount(const TNode& node, std::int32_t count) {
  // An out-of-range count is clamped rather than refused: -1 switches every marker off and a count
  // that is too large switches all of them on. A count of 3 leaves indexes 0, 1 and 2 enabled.
  const int n = std::clamp<std::int32_t>(count, 0, TMarkers::MarkerCount);
  TMarkers& markers = NodeMarkers(node);
  // The bound is MarkerCount, not ReferenceMarker as in ApplyStateRule, and each marker is written
  // either way, so the count replaces the earlier states instead of adding to them.
  for (int i = 0; i < TMarkers::MarkerCount; ++i) markers.Marker(i)->SetEnabled(i < n);
}

// Bandwidth, centre, Q and the value at the reference point. The marker reference takes
// the active marker, as the display's bandwidth readout does, once the node's own marker
// has been found on.
Variant BandwidthData(const TNode& node) {
  const bool needsMarker = NodeMarkers(node).BandwidthRef == TBandwidthRef::Mark;
  // Only the marker reference depends on the node's marker; with any other reference the data can
  // be read while that marker is off. The test comes first, so a refused call runs no search.
  if (needsMarker && !Mk(node).Enabled) Raise(CommandError::MarkerNotActive);
  TTrace& trace = NodeActiveTrace(node);
  const TMarkers& markers = *trace.Markers;
  double x = trace.AxisStart, value = 0;
  // The clamp keeps the lookup inside the list when the active index is out of range; -1, for
  // example, reads marker 0. The other branch passes the two ends of the axis, not the list's
  // SearchMin and SearchMax.
  if (needsMarker)
    x = markers.Marker(std::clamp(markers.ActiveMarkerIndex, 0, TMarkers::MarkerCount - 1))->GetStimulus();
  else
    trace.SearchMaxMin(true, x, trace.AxisStart, trace.AxisStop, value);
  double high = 0, low = 0;
  // The search starts from x and fills high and low, the two edges from which the width and the
  // centre are derived.
  const bool found = markers.BandwidthType == TBandwidthType::Notch
                         ? trace.SearchNotch(x, markers.BandwidthValue, high, low, value)
                         : trace.SearchBandwidth(x, markers.BandwidthValue, high, low, value);
  // A failed search is no error: the client still gets four elements, with zeros for bandwidth,
  // centre and Q, and this return keeps the division below from running on edges that were not
  // found.
  if (!found) return Variant(std::vector<double>{0, 0, 0, value});
  // Edges at 900 and 1100 give a bandwidth of 200, a centre of 1000 and a Q of 1000 / 200 = 5.
  const double bandwidth = high - low, centre = (high + low) / 2;
  return Variant(std::vector<double>{bandwidth, centre, centre / bandwidth, value});
}

void RegisterMarker(TMemberTable& table) {
  // The state rule runs before the selection, so the marker is already on when it becomes the
  // active one. Activating index 3 therefore also enables 0, 1 and 2.
  table.Method(Marker, "ACTivate", [](const TNode& node, TArgs) {
    ApplyStateRule(node, true);
    NodeMarkers(node).SetActiveMarker(Mk(node).Index);
    return Variant();
  });
  // Coupling is a property of the channel, so the marker number in the node makes no difference
  // here.
  table.Get(Marker, "COUPle", [](const TNode& node, TArgs) { return Variant(NodeChannel(node).MarkersCoupled); });
  table.Put(Marker, "COUPle", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetMarkersCoupled(args[0].asBool());
    return Variant();
  });
  table.Get(Marker, "STATe", [](const TNode& node, TArgs) { return Variant(Mk(node).Enabled); });
  // The getter reports one marker, but a write goes through ApplyStateRule and can change its
  // neighbours as well.
  table.Put(Marker, "STATe", [](const TNode& node, TArgs args) {
    ApplyStateRule(node, args[0].asBool());
    return Variant();
  });
  table.Get(Marker, "X", [](const TNode& node, TArgs) { return Variant(Mk(node).GetX()); });
  table.Put(Marker, "X", [](const TNode& node, TArgs args) {
    Mk(node).SetX(args[0].asDouble());
    return Variant();
  });
  // The result is an array of exactly two numbers, Re first and Im second, whatever the trace
  // shows.
  table.Get(Marker, "Y", [](const TNode& node, TArgs) {
    const double first = Mk(node).GetY().Re;
    const double second = Mk(node).GetY().Im;
    return Variant(std::vector<double>{first, second});
  });
  table.Put(Marker, "_SET", [](const TNode& node, TArgs args) {
    Mk(node).SetToText(args[0].asString());
    return Variant();
  });
  table.Get(Marker, "COUNt", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeMarkers(node).GetEnabledCount()});
  });
  table.Put(Marker, "COUNt", [](const TNode& node, TArgs args) {
    ApplyCount(node, args[0].asInt());
    return Variant();
  });

  table.Get(Reference, "STATe", [](const TNode& node, TArgs) {
    return Variant(NodeMarkers(node).Marker(TMarkers::ReferenceMarker)->Enabled);
  });
  // The reference marker is reached by its fixed index and switched directly, which matches its
  // branch in ApplyStateRule: no ordinary marker changes.
  table.Put(Reference, "STATe", [](const TNode& node, TArgs args) {
    NodeMarkers(node).Marker(TMarkers::ReferenceMarker)->SetEnabled(args[0].asBool());
    return Variant();
  });
}

void RegisterBandwidth(TMemberTable& table) {
  // DATA computes its result at the call and does not consult the BandwidthSearch switch. It is
  // the one member of this group that looks at the node's own marker; the rest read or write
  // settings shared by the whole list.
  table.Get(Bandwidth, "DATA", [](const TNode& node, TArgs) { return BandwidthData(node); });
  table.Get(Bandwidth, "STATe", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).BandwidthSearch); });
  table.Put(Bandwidth, "STATe", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetBandwidthSearch(args[0].asBool());
    return Variant();
  });
  table.Get(Bandwidth, "THReshold", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).BandwidthValue); });
  table.Put(Bandwidth, "THReshold", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetBandwidthValue(args[0].asDouble());
    return Variant();
  });
  table.Get(Bandwidth, "TYPE", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).GetBandwidthTypeText()); });
  // The type set here decides whether the next DATA read calls SearchNotch or SearchBandwidth.
  table.Put(Bandwidth, "TYPE", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetBandwidthTypeText(args[0].asString());
    return Variant();
  });
  table.Get(Bandwidth, "REFerence", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).GetBandwidthRefText()); });
  // This choice decides where DATA starts its search, and so whether DATA can be refused because
  // the node's marker is off.
  table.Put(Bandwidth, "REFerence", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetBandwidthRefText(args[0].asString());
    return Variant();
  });
}

void RegisterSearch(TMemberTable& table) {
  // Unlike ACTivate, this neither applies the state rule nor selects the marker as active; it only
  // asks the node's marker to search.
  table.Method(Search, "EXECute", [](const TNode& node, TArgs) {
    Mk(node).ExecuteSearch();
    return Variant();
  });
  // From here to TYPE the settings belong to the individual marker, so two markers of one trace
  // can hold different search settings.
  table.Get(Search, "PEXCursion", [](const TNode& node, TArgs) { return Variant(Mk(node).PeakExcursion); });
  table.Put(Search, "PEXCursion", [](const TNode& node, TArgs args) {
    Mk(node).SetPeakExcursion(args[0].asDouble());
    return Variant();
  });
  table.Get(Search, "PPOLarity", [](const TNode& node, TArgs) { return Variant(Mk(node).GetPeakPolarityText()); });
  table.Put(Search, "PPOLarity", [](const TNode& node, TArgs args) {
    Mk(node).SetPeakPolarityText(args[0].asString());
    return Variant();
  });
  table.Get(Search, "TARGet", [](const TNode& node, TArgs) { return Variant(Mk(node).TargetValue); });
  table.Put(Search, "TARGet", [](const TNode& node, TArgs args) {
    Mk(node).SetTargetValue(args[0].asDouble());
    return Variant();
  });
  table.Get(Search, "TRACking", [](const TNode& node, TArgs) { return Variant(Mk(node).Tracking); });
  table.Put(Search, "TRACking", [](const TNode& node, TArgs args) {
    Mk(node).SetTracking(args[0].asBool());
    return Variant();
  });
  table.Get(Search, "TTRansition", [](const TNode& node, TArgs) { return Variant(Mk(node).GetTargetTransText()); });
  table.Put(Search, "TTRansition", [](const TNode& node, TArgs args) {
    Mk(node).SetTargetTransText(args[0].asString());
    return Variant();
  });
  table.Get(Search, "TYPE", [](const TNode& node, TArgs) { return Variant(Mk(node).GetSearchTypeText()); });
  table.Put(Search, "TYPE", [](const TNode& node, TArgs args) {
    Mk(node).SetSearchTypeText(args[0].asString());
    return Variant();
  });

  // The range limits and their switch sit on the marker list, so writing them through one marker's
  // node sets them for the list. Writing a limit does not touch the SearchRange switch here; STATe
  // is a separate write.
  table.Get(SearchDomain, "STARt", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).SearchMin); });
  table.Put(SearchDomain, "STARt", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetSearchMin(args[0].asDouble());
    return Variant();
  });
  table.Get(SearchDomain, "STOP", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).SearchMax); });
  table.Put(SearchDomain, "STOP", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetSearchMax(args[0].asDouble());
    return Variant();
  });
  table.Get(SearchDomain, "STATe", [](const TNode& node, TArgs) { return Variant(NodeMarkers(node).SearchRange); });
  table.Put(SearchDomain, "STATe", [](const TNode& node, TArgs args) {
    NodeMarkers(node).SetSearchRange(args[0].asBool());
    return Variant();
  });
  // This coupling flag is the channel's and is separate from MarkersCoupled, which the marker
  // node's own COUPle member handles.
  table.Get(SearchDomain, "COUPle", [](const TNode& node, TArgs) {
    return Variant(NodeChannel(node).MarkersSearchRangeCoupled);
  });
  table.Put(SearchDomain, "COUPle", [](const TNode& node, TArgs args) {
    NodeChannel(node).SetMarkersSearchRangeCoupled(args[0].asBool());
    return Variant();
  });
}

}  // namespace

// Member names such as STATe and COUPle recur between the groups; the node name registered with
// them is what keeps the entries apart.
void RegisterMarkerMembers(TMemberTable& table) {
  RegisterMarker(table);
  RegisterBandwidth(table);
  RegisterSearch(table);
}
