// The screen layout, trace scales, sweep start and state files. Layout numbers lose their
// sign and pass as a 32-bit pattern, answered as unsigned: the server clamps them. File
// names go as they came; the server confines them to its data root.

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

const std::vector<ScpiRowDescriptor>& DisplayDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = [] {
    const std::vector<ScpiStep> disp{Node("DISPlay")};
    const std::vector<ScpiStep> win = Under(disp, NodeAtSuffix("WINDow", 0));
    const std::vector<ScpiStep> scale =
        Under(Under(Under(win, NodeAtSuffix("TRACe", 1)), Node("Y")), Node("SCALe"));
    const std::vector<ScpiStep> init{NodeAtSuffix("INITiate", 0)};
    const std::vector<ScpiStep> store{Node("MMEMory"), Node("STORe")};
    return std::vector<ScpiRowDescriptor>{
        Put(87, disp, "SPLit", Arg(ScpiRule::Magnitude, 0)),
        Get(88, disp, "SPLit", ScpiReply::Unsigned),
        Method(89, win, "ACTivate"),
        Put(90, win, "SPLit", Arg(ScpiRule::Magnitude, 0)),
        Get(91, win, "SPLit", ScpiReply::Unsigned),
        Method(92, scale, "AUTO"),
        Put(93, scale, "PDIVision", Arg(ScpiRule::Number, 0)),
        Get(94, scale, "PDIVision", ScpiReply::Real),
        Put(95, scale, "RLEVel", Arg(ScpiRule::Number, 0)),
        Get(96, scale, "RLEVel", ScpiReply::Real),
        Put(97, scale, "RPOSition", Arg(ScpiRule::Magnitude, 0)),
        Get(98, scale, "RPOSition", ScpiReply::Unsigned),
        Put(99, init, "CONTinuous", Arg(ScpiRule::Boolean, 0)),
        Get(100, init, "CONTinuous", ScpiReply::Boolean),
        Method(101, init, "IMMediate"),
        Put(102, {Node("MMEMory"), Node("LOAD")}, "STATe", Arg(ScpiRule::Text, 0)),
        Put(103, store, "STATe", Arg(ScpiRule::Text, 0)),
        Put(104, store, "STYPe", KeywordArg(0, {"STAT", "CST", "DST", "CDST"})),
        Get(105, store, "STYPe", ScpiReply::Text),
    };
  }();
  return table;
}
