// Single calls on the main program's display, beeper and trace settings: the point delay
// of a sweep, display update and the pass/fail sign, electrical delay and phase offset of
// the active trace, the beeper signals, and per trace of a window what is shown and where
// its marker readout sits. The main program clamps every value; the bridge converts only.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

std::vector<ScpiRowDescriptor> MakeDisplayUpdate() {
  const std::vector<ScpiStep> point{NodeAtSuffix("SENSe", 0), Node("SWEep"), Node("POINt")};
  const std::vector<ScpiStep> display{Node("DISPlay")};
  const std::vector<ScpiStep> edelay{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("CORRection"),
                                     Node("EDELay")};
  const std::vector<ScpiStep> offset{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("CORRection"),
                                     Node("OFFSet")};
  const std::vector<ScpiStep> warning{Node("SYSTem"), Node("BEEPer"), Node("WARNing")};
  const std::vector<ScpiStep> complete{Node("SYSTem"), Node("BEEPer"), Node("COMPlete")};
  const std::vector<ScpiStep> trace{Node("DISPlay"), NodeAtSuffix("WINDow", 0), NodeAtSuffix("TRACe", 1)};
  std::vector<ScpiStep> readout = trace;
  readout.insert(readout.end(), {Node("ANNotation"), Node("MARKer"), Node("POSition")});
  std::vector<ScpiStep> memory = trace;
  memory.push_back(Node("MEMory"));
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  const ScpiArgument real = Arg(ScpiRule::Double, 0);
  return {
      // MINimum and MAXimum go as -1e100 and +1e100: the main program clamps them.
      Put(318, point, "TIME", Arg(ScpiRule::Number, 0)),
      Get(319, point, "TIME", ScpiReply::Real),
      Put(320, display, "ENABle", boolean),
      Get(321, display, "ENABle", ScpiReply::Boolean),
      Method(322, {Node("DISPlay"), Node("_UPDate")}, "IMMediate"),
      Put(323, display, "FSIGn", boolean),
      Get(324, display, "FSIGn", ScpiReply::Boolean),
      Put(325, edelay, "TIME", real),
      Get(326, edelay, "TIME", ScpiReply::Real),
      Put(327, offset, "PHASe", real),
      Get(328, offset, "PHASe", ScpiReply::Real),
      Put(329, warning, "STATe", boolean),
      Get(330, warning, "STATe", ScpiReply::Boolean),
      Method(331, warning, "IMMediate"),
      Put(332, complete, "STATe", boolean),
      Get(333, complete, "STATe", ScpiReply::Boolean),
      Method(334, complete, "IMMediate"),
      Put(335, readout, "X", real),
      Get(336, readout, "X", ScpiReply::Real),
      Put(337, readout, "Y", real),
      Get(338, readout, "Y", ScpiReply::Real),
      Put(339, memory, "STATe", boolean),
      Get(340, memory, "STATe", ScpiReply::Boolean),
      Put(341, trace, "STATe", boolean),
      Get(342, trace, "STATe", ScpiReply::Boolean),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& DisplayUpdateDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = MakeDisplayUpdate();
  return table;
}
