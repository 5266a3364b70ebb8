// Traces of a channel, their format, data and limits. The trace count and the parameter
// rows address the channel's traces directly; the rest act on the channel's active trace.
// Counts lose their sign and pass as a 32-bit pattern: the server clamps them.

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

const std::vector<ScpiRowDescriptor>& TraceDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = [] {
    const std::vector<ScpiStep> count{NodeAtSuffix("CALCulate", 0), NodeAt("PARameter", 1)};
    const std::vector<ScpiStep> par{NodeAtSuffix("CALCulate", 0), NodeAtSuffix("PARameter", 1)};
    const std::vector<ScpiStep> sel{NodeAtSuffix("CALCulate", 0), Node("SELected")};
    const std::vector<ScpiStep> data = Under(sel, Node("DATA"));
    const std::vector<ScpiStep> lim = Under(sel, Node("LIMit"));
    const std::vector<ScpiStep> limDisp = Under(lim, Node("DISPlay"));
    return std::vector<ScpiRowDescriptor>{
        Put(25, count, "COUNt", Arg(ScpiRule::Magnitude, 0)),
        Get(26, count, "COUNt", ScpiReply::Integer),
        Put(27, par, "DEFine", KeywordArg(0, {"S11", "S21", "S12", "S22", "A", "B", "R1", "R2"})),
        Get(28, par, "DEFine", ScpiReply::Text),
        Method(29, par, "SELect"),
        Get(30, data, "FDATa", ScpiReply::RealArray),
        Get(31, data, "FMEMory", ScpiReply::RealArray),
        Get(32, data, "SDATa", ScpiReply::RealArray),
        Get(33, data, "SMEMory", ScpiReply::RealArray),
        Put(34, sel, "FORMat",
            KeywordArg(0, {"MLOG", "PHAS", "GDEL", "SLIN", "SLOG", "SCOM", "SMIT", "SADM", "PLIN", "PLOG", "POL",
                           "MLIN", "SWR", "REAL", "IMAG", "UPH"})),
        Get(35, sel, "FORMat", ScpiReply::Text),
        Put(36, lim, "DATA", Arg(ScpiRule::RealList, 0)),
        Get(37, lim, "DATA", ScpiReply::RealArray),
        Put(38, limDisp, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(39, limDisp, "STATe", ScpiReply::Boolean),
        Get(40, lim, "FAIL", ScpiReply::Boolean),
        Put(41, lim, "STATe", Arg(ScpiRule::Boolean, 0)),
        Get(42, lim, "STATe", ScpiReply::Boolean),
    };
  }();
  return table;
}
