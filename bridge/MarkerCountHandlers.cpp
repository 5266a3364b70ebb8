// The marker count of a channel's active trace: it acts on the trace as a whole, so the
// marker index on the path is always 1 and the main program only checks that it exists.

#include "bridge/HandlerFamilies.h"

const std::vector<ScpiRowDescriptor>& MarkerCountDescriptors() {
  static const std::vector<ScpiRowDescriptor> table{
      {188,
       {NodeAtSuffix("CALCulate", 0), Node("SELected"), NodeAt("MARKer", 1)},
       "COUNt",
       TMemberKind::Put,
       {Arg(ScpiRule::Signed, 0)},
       ScpiReply::None},
      {189,
       {NodeAtSuffix("CALCulate", 0), Node("SELected"), NodeAt("MARKer", 1)},
       "COUNt",
       TMemberKind::Get,
       {},
       ScpiReply::Integer},
  };
  return table;
}
