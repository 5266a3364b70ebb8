// The reference oscillator, the service queries, source power correction and slope, the
// factory correction, the clock, and the marker range of the marker statistics. Lists go
// whole as arrays of doubles: the main program checks their length and fields.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

std::vector<ScpiRowDescriptor> MakeServiceClock() {
  // One oscillator serves the instrument: the channel suffix is not looked at.
  const std::vector<ScpiStep> oscillator{NodeAt("SENSe", 1), Node("ROSCillator")};
  const std::vector<ScpiStep> service{Node("SERVice")};
  const std::vector<ScpiStep> firstChannel{Node("SERVice"), NodeAt("CHANnel", 1)};
  const std::vector<ScpiStep> sweep{Node("SERVice"), Node("SWEep")};
  const std::vector<ScpiStep> frequency{Node("SERVice"), Node("SWEep"), Node("FREQuency")};
  const std::vector<ScpiStep> correction{NodeAtSuffix("SOURce", 0), Node("POWer"), NodeAtSuffix("PORT", 1),
                                         Node("CORRection")};
  const std::vector<ScpiStep> slope{NodeAtSuffix("SOURce", 0), Node("POWer"), Node("LEVel"), Node("SLOPe")};
  const std::vector<ScpiStep> domain{NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("MSTatistics"),
                                     Node("DOMain")};
  std::vector<ScpiStep> range = domain;
  range.push_back(Node("MARKer"));
  std::vector<ScpiStep> collect = correction;
  collect.push_back(Node("COLLect"));
  const ScpiArgument boolean = Arg(ScpiRule::Boolean, 0);
  const ScpiArgument list = Arg(ScpiRule::RealList, 0);
  return {
      Put(482, oscillator, "SOURce", KeywordArg(0, {"INT", "EXT"})),
      Get(483, oscillator, "SOURce", ScpiReply::Text),
      Get(484, {Node("SERVice"), NodeAtSuffix("CHANnel", 0), Node("TRACe")}, "ACTive", ScpiReply::Integer),
      Get(485, firstChannel, "ACTive", ScpiReply::Integer),
      Get(486, firstChannel, "COUNt", ScpiReply::Integer),
      Get(487, {Node("SERVice"), NodeAt("CHANnel", 1), Node("TRACe")}, "COUNt", ScpiReply::Integer),
      Get(488, {Node("SERVice"), Node("PORT")}, "COUNt", ScpiReply::Integer),
      Get(489, frequency, "MAXimum", ScpiReply::Real),
      Get(490, frequency, "MINimum", ScpiReply::Real),
      Get(491, sweep, "POINts", ScpiReply::Integer),
      Put(492, correction, "STATe", boolean),
      Get(493, correction, "STATe", ScpiReply::Boolean),
      // Returns when the power meter has read every point; the link serves notifications
      // meanwhile.
      {494, collect, "ACQuire", TMemberKind::Method, {}, ScpiReply::None},
      Put(495, {Node("SYSTem"), Node("CORRection")}, "STATe", boolean),
      Get(496, {Node("SYSTem"), Node("CORRection")}, "STATe", ScpiReply::Boolean),
      Put(497, {Node("SYSTem")}, "DATE", list),
      Get(498, {Node("SYSTem")}, "DATE", ScpiReply::IntegerList),
      Put(499, {Node("SYSTem")}, "TIME", list),
      Get(500, {Node("SYSTem")}, "TIME", ScpiReply::IntegerList),
      Put(501, domain, "STATe", boolean),
      Get(502, domain, "STATe", ScpiReply::Boolean),
      Put(503, range, "STARt", Arg(ScpiRule::Signed, 0)),
      Get(504, range, "STARt", ScpiReply::Integer),
      Put(505, range, "STOP", Arg(ScpiRule::Signed, 0)),
      Get(506, range, "STOP", ScpiReply::Integer),
      Put(507, slope, "STATe", boolean),
      Get(508, slope, "STATe", ScpiReply::Boolean),
      Put(509, correction, "DATA", list),
      Get(510, correction, "DATA", ScpiReply::RealArrayAscii),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& ServiceClockDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = MakeServiceClock();
  return table;
}
