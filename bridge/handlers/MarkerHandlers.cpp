// Markers, math, statistics and smoothing of a channel's active trace. The rows without a
// marker suffix act on the trace's marker set as a whole, through marker 1. Marker
// readings and statistics are always sent as ASCII, whatever the data format.

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

// The table is built on the first call and kept until the program ends; every caller gets a
// reference to the same vector. The language makes the first initialization safe against
// concurrent calls.
const std::vector<ScpiRowDescriptor>& MarkerDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = [] {
    const std::vector<ScpiStep> sel{NodeAtSuffix("CALCulate", 0), Node("SELected")};
    // m1 and m lead to the same MARKer node in two ways. Paths from m1 are fixed to marker 1, for
    // settings the whole marker set shares; paths from m take the marker from the header's suffix.
    // Choosing the wrong base makes a row act on another marker than the one addressed.
    const std::vector<ScpiStep> m1 = Under(sel, NodeAt("MARKer", 1));
    const std::vector<ScpiStep> m1Bw = Under(m1, Node("BWIDth"));
    const std::vector<ScpiStep> m1Ref = Under(m1, Node("REFerence"));
    // The search range hangs on marker 1, while the search itself (type, target, tracking and so
    // on) hangs on `fn` and so on the addressed marker.
    const std::vector<ScpiStep> dom = Under(Under(m1, Node("FUNCtion")), Node("DOMain"));
    const std::vector<ScpiStep> m = Under(sel, NodeAtSuffix("MARKer", 1));
    // BWIDth is needed under both bases: its on/off state belongs to the marker set (rows 43 and
    // 44), its data and threshold to one marker (rows 56 to 58).
    const std::vector<ScpiStep> mBw = Under(m, Node("BWIDth"));
    const std::vector<ScpiStep> fn = Under(m, Node("FUNCtion"));
    // Math, statistics and smoothing branch off the selected trace directly, so their paths
    // contain no marker.
    const std::vector<ScpiStep> math = Under(sel, Node("MATH"));
    const std::vector<ScpiStep> mst = Under(sel, Node("MSTatistics"));
    const std::vector<ScpiStep> smo = Under(sel, Node("SMOothing"));
    // Shared by PPOLarity and TTRansition, so a change here alters the keywords of both.
    const ScpiShortKeywords polarity{"POS", "NEG", "BOTH"};
    // Row numbers run from 43 to 86 without gap or repetition; the display rows go on at 87. A
    // setting usually has its writing row followed by the reading one, while DATA and Y can only
    // be read and the Method rows have no reading partner.
    return std::vector<ScpiRowDescriptor>{
        Put(43, m1Bw, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(44, m1Bw, "STATe", ScpiReply::Boolean),
        Put(45, m1, "COUPle", Arg(ScpiRule::Boolean, 0)),
        Get(46, m1, "COUPle", ScpiReply::Boolean),
        Put(47, dom, "STARt", Arg(ScpiRule::Number, 0)),
        Get(48, dom, "STARt", ScpiReply::Real),
        Put(49, dom, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(50, dom, "STATe", ScpiReply::Boolean),
        Put(51, dom, "STOP", Arg(ScpiRule::Number, 0)),
        Get(52, dom, "STOP", ScpiReply::Real),
        Put(53, m1Ref, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(54, m1Ref, "STATe", ScpiReply::Boolean),
        Method(55, m, "ACTivate"),
        Get(56, mBw, "DATA", ScpiReply::RealArrayAscii),
        Put(57, mBw, "THReshold", Arg(ScpiRule::Number, 0)),
        Get(58, mBw, "THReshold", ScpiReply::Real),
        Method(59, fn, "EXECute"),
        Put(60, fn, "PEXCursion", Arg(ScpiRule::Number, 0)),
        Get(61, fn, "PEXCursion", ScpiReply::Real),
        Put(62, fn, "PPOLarity", KeywordArg(0, polarity)),
        Get(63, fn, "PPOLarity", ScpiReply::Text),
        Put(64, fn, "TARGet", Arg(ScpiRule::Number, 0)),
        Get(65, fn, "TARGet", ScpiReply::Real),
        Put(66, fn, "TRACking", Arg(ScpiRule::Boolean, 0)),
        Get(67, fn, "TRACking", ScpiReply::Boolean),
        Put(68, fn, "TTRansition", KeywordArg(0, polarity)),
        Get(69, fn, "TTRansition", ScpiReply::Text),
        Put(70, fn, "TYPE", KeywordArg(0, {"MAX", "MIN", "PEAK", "LPE", "RPE", "TARG", "LTAR", "RTAR"})),
        Get(71, fn, "TYPE", ScpiReply::Text),
        Put(72, m, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(73, m, "STATe", ScpiReply::Boolean),
        Put(74, m, "X", Arg(ScpiRule::Number, 0)),
        Get(75, m, "X", ScpiReply::Real),
        Get(76, m, "Y", ScpiReply::RealArrayAscii),
        Put(77, math, "FUNCtion", KeywordArg(0, {"NORM", "SUBT", "DIV", "ADD", "MULT"})),
        Get(78, math, "FUNCtion", ScpiReply::Text),
        Method(79, math, "MEMorize"),
        Get(80, mst, "DATA", ScpiReply::RealArrayAscii),
        Put(81, mst, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(82, mst, "STATe", ScpiReply::Boolean),
        Put(83, smo, "APPerture", Arg(ScpiRule::Double, 0)),
        Get(84, smo, "APPerture", ScpiReply::Real),
        Put(85, smo, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(86, smo, "STATe", ScpiReply::Boolean),
    };
  }();
  return table;
}
