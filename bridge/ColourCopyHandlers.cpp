// Display colours, the screen image, the window titles, X spacing and marker readout
// layout, and the hard copy. Colours go whole as lists of doubles: the main program
// bounds the components.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

// Builds rows 429 to 457 from a few shared paths. Suffix numbers count only the nodes that carry a
// suffix, so TRACe and WINDow both use 0 although they stand at different depths.
std::vector<ScpiRowDescriptor> MakeColourCopy() {
  const std::vector<ScpiStep> colour{Node("DISPlay"), Node("COLor")};
  const std::vector<ScpiStep> traceColour{Node("DISPlay"), Node("COLor"), NodeAtSuffix("TRACe", 0)};
  const std::vector<ScpiStep> display{Node("DISPlay")};
  const std::vector<ScpiStep> title{Node("DISPlay"), NodeAtSuffix("WINDow", 0), Node("TITLe")};
  const std::vector<ScpiStep> axis{Node("DISPlay"), NodeAtSuffix("WINDow", 0), Node("X")};
  const std::vector<ScpiStep> readout{Node("DISPlay"), NodeAtSuffix("WINDow", 0), Node("ANNotation"),
                                      Node("MARKer")};
  // The readout path is only a stem. ALIGn and SINGle are each appended to a fresh copy, so the
  // second does not land behind the first.
  std::vector<ScpiStep> align = readout;
  align.push_back(Node("ALIGn"));
  std::vector<ScpiStep> single = readout;
  single.push_back(Node("SINGle"));
  const std::vector<ScpiStep> copy{Node("HCOPy")};
  // The list starts at parameter 0, so the whole parameter list is the colour: 255,0,0 goes on as
  // three doubles. The colour queries answer with an IntegerList.
  const ScpiArgument list = Arg(ScpiRule::RealList, 0);
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  // These members take the long forms.
  const ScpiShortKeywords image{"NORMal", "INVert"};
  // The image keywords serve both the screen (row 438) and the hard copy (row 450), so a word
  // added there is accepted by both. The methods 433, 446 and 447 have no query beside them.
  return {
      Put(429, colour, "BACK", list),
      Get(430, colour, "BACK", ScpiReply::IntegerList),
      Put(431, colour, "GRATicule", list),
      Get(432, colour, "GRATicule", ScpiReply::IntegerList),
      Method(433, colour, "RESet"),
      Put(434, traceColour, "DATA", list),
      Get(435, traceColour, "DATA", ScpiReply::IntegerList),
      Put(436, traceColour, "MEMory", list),
      Get(437, traceColour, "MEMory", ScpiReply::IntegerList),
      Put(438, display, "IMAGe", KeywordArg(0, image)),
      Get(439, display, "IMAGe", ScpiReply::Text),
      Put(440, title, "DATA", Arg(ScpiRule::Text, 0)),
      Get(441, title, "DATA", ScpiReply::Text),
      Put(442, title, "STATe", boolean),
      Get(443, title, "STATe", ScpiReply::Boolean),
      Put(444, axis, "SPACing", KeywordArg(0, {"LINear", "OBASe"})),
      Get(445, axis, "SPACing", ScpiReply::Text),
      // Returns when the page has gone to the printer.
      Method(446, copy, "IMMediate"),
      Method(447, copy, "ABORt"),
      Put(448, {Node("HCOPy"), Node("DATE")}, "STAMp", boolean),
      Get(449, {Node("HCOPy"), Node("DATE")}, "STAMp", ScpiReply::Boolean),
      Put(450, copy, "IMAGe", KeywordArg(0, image)),
      Get(451, copy, "IMAGe", ScpiReply::Text),
      Put(452, copy, "PAINt", KeywordArg(0, {"COLor", "GRAY", "BW"})),
      Get(453, copy, "PAINt", ScpiReply::Text),
      Put(454, align, "TYPE", KeywordArg(0, {"NONE", "VERTical", "HORizontal"})),
      Get(455, align, "TYPE", ScpiReply::Text),
      Put(456, single, "STATe", boolean),
      Get(457, single, "STATe", ScpiReply::Boolean),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& ColourCopyDescriptors() {
  // Built once, on the first call; later calls return the same table.
  static const std::vector<ScpiRowDescriptor> table = MakeColourCopy();
  return table;
}
