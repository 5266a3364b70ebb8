// Marker search-range coupling, marker-to-setting, the Y divisions of a window, the ripple
// limit test of a channel's active trace and the ripple limit status registers. The bridge
// checks no range here: band tables of any length, band and channel numbers pass as they
// came, and the main program bounds them.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

std::vector<ScpiRowDescriptor> MakeRippleLimit() {
  // These marker commands act on the active trace as a whole: marker 1 always exists.
  const std::vector<ScpiStep> domain{NodeAtSuffix("CALCulate", 0), Node("SELected"), NodeAt("MARKer", 1),
                                     Node("FUNCtion"), Node("DOMain")};
  const std::vector<ScpiStep> marker{NodeAtSuffix("CALCulate", 0), Node("SELected"), NodeAtSuffix("MARKer", 1)};
  const std::vector<ScpiStep> scale{Node("DISPlay"), NodeAtSuffix("WINDow", 0), Node("Y"), Node("SCALe")};
  const std::vector<ScpiStep> rlim{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("RLIMit")};
  const std::vector<ScpiStep> rdisp{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("RLIMit"),
                                    Node("DISPlay")};
  const std::vector<ScpiStep> report{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("RLIMit"),
                                     Node("REPort")};
  const std::vector<ScpiStep> reg{Node("STATus"), Node("QUEStionable"), Node("RLIMit")};
  const std::vector<ScpiStep> chan{Node("STATus"), Node("QUEStionable"), Node("RLIMit"), NodeAtSuffix("CHANnel", 0)};
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  const ScpiArgument integer = Arg(ScpiRule::Signed, 0);
  return {
      Put(190, domain, "COUPle", boolean),
      Get(191, domain, "COUPle", ScpiReply::Boolean),
      Put(192, marker, "_SET", KeywordArg(0, {"STAR", "STOP", "CENT", "RLEV", "DEL"})),
      Put(193, rlim, "STATe", boolean),
      Get(194, rlim, "STATe", ScpiReply::Boolean),
      Put(195, rlim, "DATA", Arg(ScpiRule::RealList, 0)),
      Get(196, rlim, "DATA", ScpiReply::RealArray),
      Put(197, rdisp, "LINE", boolean),
      Get(198, rdisp, "LINE", ScpiReply::Boolean),
      Put(199, rdisp, "SELect", integer),
      Get(200, rdisp, "SELect", ScpiReply::Integer),
      Put(201, rdisp, "Value", KeywordArg(0, {"OFF", "ABS", "MAR"})),
      Get(202, rdisp, "Value", ScpiReply::Text),
      Get(203, rlim, "FAIL", ScpiReply::Boolean),
      Get(204, report, "DATA", ScpiReply::RealArray),
      // The sign is dropped and the 32-bit pattern passed: the main program rounds and
      // clamps whatever arrives.
      Put(205, scale, "DIVisions", Arg(ScpiRule::Magnitude, 0)),
      Get(206, scale, "DIVisions", ScpiReply::Integer),
      Get(207, reg, "EVENt", ScpiReply::Register16),
      Get(208, reg, "CONDition", ScpiReply::Register16),
      Put(209, reg, "ENABle", integer),
      Get(210, reg, "ENABle", ScpiReply::Register16),
      Put(211, reg, "NTRansition", integer),
      Get(212, reg, "NTRansition", ScpiReply::Register16),
      Put(213, reg, "PTRansition", integer),
      Get(214, reg, "PTRansition", ScpiReply::Register16),
      Get(215, chan, "EVENt", ScpiReply::Register16),
      Get(216, chan, "CONDition", ScpiReply::Register16),
      Put(217, chan, "ENABle", integer),
      Get(218, chan, "ENABle", ScpiReply::Register16),
      Put(219, chan, "NTRansition", integer),
      Get(220, chan, "NTRansition", ScpiReply::Register16),
      Put(221, chan, "PTRansition", integer),
      Get(222, chan, "PTRansition", ScpiReply::Register16),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& RippleLimitDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = MakeRippleLimit();
  return table;
}
