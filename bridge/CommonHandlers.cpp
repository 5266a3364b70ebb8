// The rows whose work the main program does that are neither CALCulate, DISPlay,
// INITiate, SENSe nor SOURce: identification, reset, trigger, the status registers,
// output, screen images and the remote state. The bridge checks no range here but the
// register values' integer range; the per-channel limit registers pass the channel as the
// header gave it, and the server checks it.

#include <string>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/handlers/RowShorthands.h"
#include "bridge/ScpiComClient.h"

using namespace rows;

namespace {

// A register read (the 16-bit pattern, 0..65535) and a register write (the signed rule,
// so values beyond 2147483647 in magnitude are 106).
ScpiRowDescriptor Read(int row, std::vector<ScpiStep> path, std::string member) {
  // The path comes in by value, so the caller's shared vector is copied and only the copy is moved
  // on; oper stays whole for the rows after it.
  return Row(row, std::move(path), std::move(member), TMemberKind::Get, {}, ScpiReply::Register16);
}
ScpiRowDescriptor Write(int row, std::vector<ScpiStep> path, std::string member) {
  // The rule bounds only the integer's size, not its fit in 16 bits: 70000 passes here and goes on
  // to the server.
  return Row(row, std::move(path), std::move(member), TMemberKind::Put, {Arg(ScpiRule::Signed, 0)});
}

// The limit paths differ only in their end: lim has no suffix, while chan adds CHANnel with the
// header's first suffix, number 0, as the nodes before it carry none.
std::vector<ScpiRowDescriptor> MakeCommon() {
  const std::vector<ScpiStep> ieee{Node("IEEE4882")};
  const std::vector<ScpiStep> oper{Node("STATus"), Node("OPERation")};
  const std::vector<ScpiStep> ques{Node("STATus"), Node("QUEStionable")};
  const std::vector<ScpiStep> lim{Node("STATus"), Node("QUEStionable"), Node("LIMit")};
  const std::vector<ScpiStep> chan{Node("STATus"), Node("QUEStionable"), Node("LIMit"), NodeAtSuffix("CHANnel", 0)};
  const std::vector<ScpiStep> sys{Node("SYSTem")};
  const std::vector<ScpiStep> trig{Node("TRIGger"), Node("SEQuence")};
  // An empty path addresses the root, as in rows 4 and 24. Row 4 has the shape AutomationLink
  // recognises as the identity call, a Get of NAME with no path and no arguments; changing that
  // shape would stop the kept text from answering it.
  return {
      Row(4, {}, "NAME", TMemberKind::Get, {}, ScpiReply::Text),
      Method(7, ieee, "RST"),
      Method(11, ieee, "TRG"),
      Read(15, oper, "EVENt"),
      Read(16, oper, "CONDition"),
      Write(17, oper, "ENABle"),
      Read(18, oper, "ENABle"),
      Read(19, ques, "EVENt"),
      Read(20, ques, "CONDition"),
      Write(21, ques, "ENABle"),
      Read(22, ques, "ENABle"),
      Method(23, {Node("STATus")}, "PRESet"),
      Method(24, {}, "ABORt"),
      Method(148, sys, "PRESet"),
      Method(149, trig, "IMMediate"),
      Method(150, trig, "SINGle"),
      Row(151, trig, "SOURce", TMemberKind::Put, {KeywordArg(0, {"INT", "EXT", "MAN", "BUS"})}),
      Row(152, trig, "SOURce", TMemberKind::Get, {}, ScpiReply::Text),
      Write(153, oper, "NTRansition"),
      Read(154, oper, "NTRansition"),
      Write(155, oper, "PTRansition"),
      Read(156, oper, "PTRansition"),
      Write(157, ques, "NTRansition"),
      Read(158, ques, "NTRansition"),
      Write(159, ques, "PTRansition"),
      Read(160, ques, "PTRansition"),
      Read(161, lim, "EVENt"),
      Read(162, lim, "CONDition"),
      Write(163, lim, "ENABle"),
      Read(164, lim, "ENABle"),
      Write(165, lim, "NTRansition"),
      Read(166, lim, "NTRansition"),
      Write(167, lim, "PTRansition"),
      Read(168, lim, "PTRansition"),
      Read(169, chan, "EVENt"),
      Read(170, chan, "CONDition"),
      Write(171, chan, "ENABle"),
      Read(172, chan, "ENABle"),
      Write(173, chan, "NTRansition"),
      Read(174, chan, "NTRansition"),
      Write(175, chan, "PTRansition"),
      Read(176, chan, "PTRansition"),
      Row(178, {Node("OUTPut")}, "STATe", TMemberKind::Put, {Arg(ScpiRule::Boolean, 0)}),
      Row(179, {Node("OUTPut")}, "STATe", TMemberKind::Get, {}, ScpiReply::Boolean),
      Row(180, {Node("MMEMory"), Node("STORe")}, "IMAGe", TMemberKind::Put, {Arg(ScpiRule::Text, 0)}),
      Method(182, sys, "REMote"),
      Method(183, sys, "RWLock"),
  };
}

}  // namespace

const std::vector<ScpiRowDescriptor>& CommonDescriptors() {
  // Built once, on the first call, and then shared by every caller.
  static const std::vector<ScpiRowDescriptor> table = MakeCommon();
  return table;
}

// The table ScpiDeviceCalls draws on. Rows 182 and 183 also stand in CommonDescriptors with the
// same path and member, so a change to either belongs in both places; rows 0 and 181 are not in
// that table.
const std::vector<ScpiRowDescriptor>& DeviceCallDescriptors() {
  static const std::vector<ScpiRowDescriptor> table{
      Method(0, {Node("IEEE4882")}, "CLS"),
      Method(181, {Node("SYSTem")}, "LOCal"),
      Method(182, {Node("SYSTem")}, "REMote"),
      Method(183, {Node("SYSTem")}, "RWLock"),
  };
  return table;
}

// Finds the descriptor by its Row number, not its place, and returns what the call gives. An empty
// ScpiUnit is enough because these four methods take no parameters and no suffix; a row that needs
// either could not be run this way.
int ScpiDeviceCalls::Run(int row) {
  for (const ScpiRowDescriptor& descriptor : DeviceCallDescriptors())
    if (descriptor.Row == row) return RunDescriptorCall(Client, descriptor, ScpiUnit{});
  // Reached only when no descriptor has the number; nothing is sent then. The four wrappers below
  // pass 0, 181, 182 and 183, which are all in the table.
  return 200;
}

// Each wrapper's number must match a row of DeviceCallDescriptors, so a new wrapper needs its
// descriptor there too.
int ScpiDeviceCalls::CLS() { return Run(0); }
int ScpiDeviceCalls::LOCal() { return Run(181); }
int ScpiDeviceCalls::REMote() { return Run(182); }
int ScpiDeviceCalls::RWLock() { return Run(183); }
