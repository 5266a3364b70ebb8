// The parameter conversion and time gate of a channel's active trace, and the fixture
// simulator of a channel: de-embedding and port matching networks per port, and the port
// impedance conversion. Channel and port pass as the header gave them; file names pass
// unchanged, and the main program completes and confines them.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

// Builds rows 343 to 372 as pairs: the odd row puts a value and the next even row gets it back
// through the same path and member. Rows 347 and 348, for example, both use CENTer on the gate
// path, so a changed path or member name has to change in both.
std::vector<ScpiRowDescriptor> MakeGateFixture() {
  // The base paths are const and Join gives a new list, so one base can serve several longer
  // paths.
  const std::vector<ScpiStep> selected{NodeAtSuffix("CALCulate", 0), Node("SELected")};
  const std::vector<ScpiStep> conversion = Join(selected, {Node("CONVersion")});
  const std::vector<ScpiStep> gate = Join(selected, {Node("FILTer"), Node("GATE"), Node("TIME")});
  const std::vector<ScpiStep> sended{NodeAtSuffix("CALCulate", 0), Node("FSIMulator"), Node("SENDed")};
  // The number given to NodeAtSuffix counts the header's suffixes, not the steps of the path. PORT
  // is the fifth step here but takes suffix 1; with channel 2 and port 1 in the header, CALCulate
  // gets 2 and PORT gets 1.
  const std::vector<ScpiStep> deembed = Join(sended, {Node("DEEMbed"), NodeAtSuffix("PORT", 1)});
  const std::vector<ScpiStep> matching = Join(sended, {Node("PMCircuit"), NodeAtSuffix("PORT", 1)});
  const std::vector<ScpiStep> zconversion = Join(sended, {Node("ZCONversion")});
  const std::vector<ScpiStep> z0 = Join(zconversion, {NodeAtSuffix("PORT", 1), Node("Z0")});
  // Index 0 is the command's first parameter. No put in this table takes a second one, so these
  // three arguments can be shared between rows.
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  const ScpiArgument real = Arg(ScpiRule::Double, 0);
  const ScpiArgument text = Arg(ScpiRule::Text, 0);
  // Each reply kind has to suit its put: Boolean for a Boolean argument, Real for a Double, Text
  // for keywords and file names.
  return {
      Put(343, conversion, "FUNCtion",
          KeywordArg(0, {"ZREF", "ZTR", "YREF", "YTR", "INV", "ZTSH", "YTSH", "CONJ"})),
      Get(344, conversion, "FUNCtion", ScpiReply::Text),
      Put(345, conversion, "STATe", boolean),
      Get(346, conversion, "STATe", ScpiReply::Boolean),
      Put(347, gate, "CENTer", real),
      Get(348, gate, "CENTer", ScpiReply::Real),
      Put(349, gate, "SHAPe", KeywordArg(0, {"MAX", "WIDE", "NORM", "MIN"})),
      Get(350, gate, "SHAPe", ScpiReply::Text),
      Put(351, gate, "SPAN", real),
      Get(352, gate, "SPAN", ScpiReply::Real),
      Put(353, gate, "STARt", real),
      Get(354, gate, "STARt", ScpiReply::Real),
      Put(355, gate, "STATe", boolean),
      Get(356, gate, "STATe", ScpiReply::Boolean),
      Put(357, gate, "STOP", real),
      Get(358, gate, "STOP", ScpiReply::Real),
      Put(359, gate, "TYPE", KeywordArg(0, {"BPAS", "NOTC"})),
      Get(360, gate, "TYPE", ScpiReply::Text),
      Put(361, Join(deembed, {Node("USER")}), "FILename", text),
      Get(362, Join(deembed, {Node("USER")}), "FILename", ScpiReply::Text),
      Put(363, deembed, "STATe", boolean),
      Get(364, deembed, "STATe", ScpiReply::Boolean),
      Put(365, Join(matching, {Node("USER")}), "FILename", text),
      Get(366, Join(matching, {Node("USER")}), "FILename", ScpiReply::Text),
      Put(367, matching, "STATe", boolean),
      Get(368, matching, "STATe", ScpiReply::Boolean),
      Put(369, zconversion, "STATe", boolean),
      Get(370, zconversion, "STATe", ScpiReply::Boolean),
      Put(371, z0, "R", real),
      Get(372, z0, "R", ScpiReply::Real),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& GateFixtureDescriptors() {
  // Built at the first call and kept, so later calls return the same table and the reference stays
  // valid after the return.
  static const std::vector<ScpiRowDescriptor> table = MakeGateFixture();
  return table;
}
