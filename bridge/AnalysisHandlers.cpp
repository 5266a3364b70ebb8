// The analysis functions of a channel's active trace, the offsets and reports of its limit
// line, the marker bandwidth search settings and the source port of a trace. Results come
// back as the main program computed them; the bridge only shapes the reply.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

std::vector<ScpiRowDescriptor> MakeAnalysis() {
  const std::vector<ScpiStep> selected{NodeAtSuffix("CALCulate", 0), Node("SELected")};
  const std::vector<ScpiStep> function = Join(selected, {Node("FUNCtion")});
  const std::vector<ScpiStep> domain = Join(function, {Node("DOMain")});
  const std::vector<ScpiStep> offset = Join(selected, {Node("LIMit"), Node("OFFSet")});
  const std::vector<ScpiStep> report = Join(selected, {Node("LIMit"), Node("REPort")});
  // The header names no marker: the setting belongs to the trace's markers as a whole.
  const std::vector<ScpiStep> bandwidth = Join(selected, {NodeAt("MARKer", 1), Node("BWIDth")});
  const std::vector<ScpiStep> parameter{NodeAtSuffix("CALCulate", 0), NodeAtSuffix("PARameter", 1)};
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  // Numbers with power units: watts become dBm here, as for every stimulus value.
  const ScpiArgument number = Arg(ScpiRule::Number, 0);
  const ScpiShortKeywords polarity{"POS", "NEG", "BOTH"};
  return {
      Get(373, function, "DATA", ScpiReply::RealArray),
      Put(374, domain, "COUPle", boolean),
      Get(375, domain, "COUPle", ScpiReply::Boolean),
      Put(376, domain, "STARt", number),
      Get(377, domain, "STARt", ScpiReply::Real),
      Put(378, domain, "STATe", boolean),
      Get(379, domain, "STATe", ScpiReply::Boolean),
      Put(380, domain, "STOP", number),
      Get(381, domain, "STOP", ScpiReply::Real),
      Method(382, function, "EXECute"),
      Put(383, function, "PEXCursion", number),
      Get(384, function, "PEXCursion", ScpiReply::Real),
      Get(385, function, "POINts", ScpiReply::Integer),
      Put(386, function, "PPOLarity", KeywordArg(0, polarity)),
      Get(387, function, "PPOLarity", ScpiReply::Text),
      Put(388, function, "TARGet", number),
      Get(389, function, "TARGet", ScpiReply::Real),
      Put(390, function, "TTRansition", KeywordArg(0, polarity)),
      Get(391, function, "TTRansition", ScpiReply::Text),
      Put(392, function, "TYPE", KeywordArg(0, {"PTP", "STDEV", "MEAN", "MAX", "MIN", "PEAK", "APE", "ATAR"})),
      Get(393, function, "TYPE", ScpiReply::Text),
      Put(394, offset, "AMPLitude", number),
      Get(395, offset, "AMPLitude", ScpiReply::Real),
      Method(396, offset, "MARKer"),
      Put(397, offset, "STIMulus", number),
      Get(398, offset, "STIMulus", ScpiReply::Real),
      Get(399, report, "ALL", ScpiReply::RealArrayAscii),
      Get(400, report, "DATA", ScpiReply::RealArrayAscii),
      Get(401, report, "POINts", ScpiReply::Integer),
      Put(402, bandwidth, "TYPE", KeywordArg(0, {"BPAS", "NOTC"})),
      Get(403, bandwidth, "TYPE", ScpiReply::Text),
      Put(404, bandwidth, "REFerence", KeywordArg(0, {"MAX", "MARK"})),
      Get(405, bandwidth, "REFerence", ScpiReply::Text),
      Put(406, parameter, "SPORt", Arg(ScpiRule::Signed, 0)),
      Get(407, parameter, "SPORt", ScpiReply::Integer),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& AnalysisDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = MakeAnalysis();
  return table;
}
