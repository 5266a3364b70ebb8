// A channel's averaging, bandwidth, correction, frequencies, segments and sweep, and its
// source power. Counts lose their sign and pass as a 32-bit pattern, answered as
// unsigned: the server clamps them. The segment table goes as the numbers came; the
// server checks its shape. The BWIDth and FIXed spellings are the device core's aliases of
// BANDwidth and CW.

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

const std::vector<ScpiRowDescriptor>& SenseDescriptors() {
  // Built on the first call and shared afterwards, so the returned reference stays good for later
  // callers.
  static const std::vector<ScpiRowDescriptor> table = [] {
    // Slot 0 is the first suffix of the command, here the channel. The paths below start from
    // copies of this one, so a change here moves them all.
    const std::vector<ScpiStep> sense{NodeAtSuffix("SENSe", 0)};
    const std::vector<ScpiStep> aver = Under(sense, Node("AVERage"));
    const std::vector<ScpiStep> band = Under(sense, Node("BANDwidth"));
    const std::vector<ScpiStep> corr = Under(sense, Node("CORRection"));
    const std::vector<ScpiStep> freq = Under(sense, Node("FREQuency"));
    const std::vector<ScpiStep> segm = Under(sense, Node("SEGMent"));
    const std::vector<ScpiStep> swe = Under(sense, Node("SWEep"));
    // The power rows start at SOURce instead of SENSe, but take the channel from the same slot 0.
    const std::vector<ScpiStep> pow{NodeAtSuffix("SOURce", 0), Node("POWer")};
    // The levels are spelled out even where a command may be shorter, since the path names each
    // node on the way. With suffix 2 the amplitude row addresses
    // SOURce(2).POWer.LEVel.IMMediate.AMPLitude.
    const std::vector<ScpiStep> level = Under(Under(pow, Node("LEVel")), Node("IMMediate"));
    const std::vector<ScpiStep> slope = Under(Under(pow, Node("LEVel")), Node("SLOPe"));
    // Shared by the puts that send a double. CheckDescriptor accepts this rule for a plain numeric
    // parameter and for a MINimum|MAXimum choice with a fallback.
    const ScpiArgument number = Arg(ScpiRule::Number, 0);
    // Where a put and a get share a member they must share its path too, or a query would read
    // another value than the one set. The sweep type's keywords are picked by position: the third
    // choice, Item 2, sends "SEGM".
    return std::vector<ScpiRowDescriptor>{
        Method(106, aver, "CLEar"),
        Put(107, aver, "COUNt", Arg(ScpiRule::Magnitude, 0)),
        Get(108, aver, "COUNt", ScpiReply::Unsigned),
        Put(109, aver, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(110, aver, "STATe", ScpiReply::Boolean),
        Put(111, band, "RESolution", number),
        Get(112, band, "RESolution", ScpiReply::Real),
        Put(115, corr, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(116, corr, "STATe", ScpiReply::Boolean),
        Put(117, freq, "CENTer", number),
        Get(118, freq, "CENTer", ScpiReply::Real),
        Put(119, freq, "CW", number),
        Get(120, freq, "CW", ScpiReply::Real),
        Get(123, freq, "DATA", ScpiReply::RealArray),
        Put(124, freq, "SPAN", number),
        Get(125, freq, "SPAN", ScpiReply::Real),
        Put(126, freq, "STARt", number),
        Get(127, freq, "STARt", ScpiReply::Real),
        Put(128, freq, "STOP", number),
        Get(129, freq, "STOP", ScpiReply::Real),
        Put(130, segm, "DATA", Arg(ScpiRule::RealList, 0)),
        Get(131, segm, "DATA", ScpiReply::RealArray),
        Put(132, swe, "POINts", Arg(ScpiRule::Magnitude, 0)),
        Get(133, swe, "POINts", ScpiReply::Unsigned),
        Put(134, swe, "TYPE", KeywordArg(0, {"LIN", "LOG", "SEGM", "POW"})),
        Get(135, swe, "TYPE", ScpiReply::Text),
        Put(136, pow, "CENTer", number),
        Get(137, pow, "CENTer", ScpiReply::Real),
        Put(138, level, "AMPLitude", number),
        Get(139, level, "AMPLitude", ScpiReply::Real),
        Put(140, slope, "DATA", number),
        Get(141, slope, "DATA", ScpiReply::Real),
        Put(142, pow, "SPAN", number),
        Get(143, pow, "SPAN", ScpiReply::Real),
        Put(144, pow, "STARt", number),
        Get(145, pow, "STARt", ScpiReply::Real),
        Put(146, pow, "STOP", number),
        Get(147, pow, "STOP", ScpiReply::Real),
    };
  }();
  return table;
}
