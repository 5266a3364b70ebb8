// The time-domain transform of a channel's active trace. The main program clamps and rounds
// the time span and the window; the bridge converts and forwards.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

std::vector<ScpiRowDescriptor> MakeTimeDomain() {
  const std::vector<ScpiStep> time{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("TRANsform"), Node("TIME")};
  std::vector<ScpiStep> impulse = time;
  impulse.push_back(Node("IMPulse"));
  std::vector<ScpiStep> step = time;
  step.push_back(Node("STEP"));
  // The slots admit seconds or no unit only, so the number rule gives the plain double.
  const ScpiArgument number = Arg(ScpiRule::Number, 0);
  return {
      Put(408, time, "CENTer", number),
      Get(409, time, "CENTer", ScpiReply::Real),
      Put(410, impulse, "WIDTh", number),
      Get(411, impulse, "WIDTh", ScpiReply::Real),
      Put(412, time, "KBESsel", number),
      Get(413, time, "KBESsel", ScpiReply::Real),
      Method(414, time, "LPFRequency"),
      Put(415, time, "SPAN", number),
      Get(416, time, "SPAN", ScpiReply::Real),
      Put(417, time, "STARt", number),
      Get(418, time, "STARt", ScpiReply::Real),
      Put(419, time, "STATe", Arg(ScpiRule::Boolean, 0)),
      Get(420, time, "STATe", ScpiReply::Boolean),
      Put(421, step, "RTIMe", number),
      Get(422, step, "RTIMe", ScpiReply::Real),
      Put(423, time, "STIMulus", KeywordArg(0, {"IMP", "STEP"})),
      Get(424, time, "STIMulus", ScpiReply::Text),
      Put(425, time, "STOP", number),
      Get(426, time, "STOP", ScpiReply::Real),
      Put(427, time, "TYPE", KeywordArg(0, {"BPAS", "LPAS"})),
      Get(428, time, "TYPE", ScpiReply::Text),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& TimeDomainDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = MakeTimeDomain();
  return table;
}
