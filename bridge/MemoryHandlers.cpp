// File commands: copy and delete, channel state registers, and loading and storing the
// main program's files. File names pass unchanged: the main program confines them to its
// data folders.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"

using namespace rows;

namespace {

// Builds rows 458 to 481. Put and Get cover members with a single value or none; Call spells out
// the member kind and argument list where a method is called or a put takes two arguments.
std::vector<ScpiRowDescriptor> MakeMemory() {
  const std::vector<ScpiStep> memory{Node("MMEMory")};
  const std::vector<ScpiStep> load{Node("MMEMory"), Node("LOAD")};
  const std::vector<ScpiStep> store{Node("MMEMory"), Node("STORe")};
  const std::vector<ScpiStep> snp{Node("MMEMory"), Node("STORe"), Node("SNP")};
  // TYPE is a further step below SNP, so S1P and S2P are members of that deeper object, while DATA
  // and FORMat belong to SNP itself.
  const std::vector<ScpiStep> type{Node("MMEMory"), Node("STORe"), Node("SNP"), Node("TYPE")};
  // Parameter and suffix indexes count separately, both from 0. Kit number 3 with a file name
  // therefore reaches CKIT as two arguments, first 3 from SuffixArg(0), then the name from this
  // one. COPY needs parameters 0 and 1 and so lists its own.
  const ScpiArgument text = Arg(ScpiRule::Text, 0);
  // Shared by the load and store rows, so both accept the same four registers.
  const ScpiShortKeywords registers{"A", "B", "C", "D"};
  return {
      Call(458, memory, "COPY", TMemberKind::Method, {Arg(ScpiRule::Text, 0), Arg(ScpiRule::Text, 1)}),
      Call(459, memory, "DELete", TMemberKind::Method, {text}),
      Put(460, {Node("MMEMory"), Node("LOAD"), Node("CHANnel")}, "STATe", KeywordArg(0, registers)),
      Put(461, {Node("MMEMory"), Node("STORe"), Node("CHANnel")}, "STATe", KeywordArg(0, registers)),
      Call(462, {Node("MMEMory"), Node("STORe"), Node("CHANnel")}, "CLEar", TMemberKind::Method, {}),
      // The kit and port numbers are the members' first arguments, not getters.
      Call(463, load, "CKIT", TMemberKind::Put, {SuffixArg(0), text}),
      Put(464, load, "LIMit", text),
      Call(465, load, "PLOSs", TMemberKind::Put, {SuffixArg(0), text}),
      Put(466, load, "RLIMit", text),
      Put(467, load, "SEGMent", text),
      Put(468, memory, "MDIRectory", text),
      Call(469, store, "CKIT", TMemberKind::Put, {SuffixArg(0), text}),
      Put(470, store, "FDATa", text),
      Put(471, store, "LIMit", text),
      Call(472, store, "PLOSs", TMemberKind::Put, {SuffixArg(0), text}),
      Put(473, store, "RLIMit", text),
      Put(474, store, "SEGMent", text),
      Put(475, snp, "DATA", text),
      Put(476, snp, "FORMat", KeywordArg(0, {"RI", "DB", "MA"})),
      Get(477, snp, "FORMat", ScpiReply::Text),
      Put(478, type, "S1P", Arg(ScpiRule::Signed, 0)),
      Get(479, type, "S1P", ScpiReply::Integer),
      Put(480, type, "S2P", Arg(ScpiRule::RealList, 0)),
      Get(481, type, "S2P", ScpiReply::IntegerList),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& MemoryDescriptors() {
  // The table is made once, at the first call; callers get a reference to it, and
  // AllRowDescriptors copies the rows from there.
  static const std::vector<ScpiRowDescriptor> table = MakeMemory();
  return table;
}
