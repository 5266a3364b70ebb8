// The STATus branch: STATus:PRESet and the eight register members of each of the seven
// register nodes. Each member finds its register anew: 302 while the registers do not
// exist, then 201 for a channel node outside channels 1..14 whatever the layout. Values
// are 16 bits: a query widens them as signed, a put keeps the low 16 bits.

#include <cstdint>
#include <functional>

#include "automation/CommandErrors.h"
#include "automation/Gpib.h"
#include "automation/MemberTable.h"

namespace {

using TFinder = std::function<TStatusRegister*(TGPIB&, const TNode&)>;

// A missing TGPIB and a finder that returns null end in the same error, so callers use the
// reference unchecked. The finder does not run without a TGPIB, so that error comes before one the
// finder raises itself.
TStatusRegister& Find(const TFinder& finder, const TNode& node) {
  TGPIB* gpib = ProgramGpib();
  TStatusRegister* r = gpib ? finder(*gpib, node) : nullptr;
  if (!r) Raise(CommandError::StatusSystemCreation);
  return *r;
}

// The inner cast makes bit 15 the sign: 0x7FFF reads as 32767, 0x8000 as -32768 and 0xFFFF as -1.
Variant Widen(std::uint16_t value) { return Variant(std::int32_t{static_cast<std::int16_t>(value)}); }

// The inverse of Widen: unsigned conversion wraps modulo 65536, so -32768 gives 0x8000, -1 gives
// 0xFFFF and 65537 gives 1. No value is refused for its size.
std::uint16_t Low16(TArgs args) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(args[0].asInt())); }

// Each handler captures its own copy of the finder, because it runs after this function has
// returned and its parameter is gone. CONDition and EVENt get a query but no put.
void RegisterMembers(TMemberTable& table, const char* iface, TFinder finder) {
  table.Get(iface, "CONDition", [finder](const TNode& n, TArgs) { return Widen(Find(finder, n).Condition); });
  table.Get(iface, "ENABle", [finder](const TNode& n, TArgs) { return Widen(Find(finder, n).Enable); });
  table.Get(iface, "EVENt", [finder](const TNode& n, TArgs) { return Widen(Find(finder, n).Event); });
  table.Get(iface, "NTRansition", [finder](const TNode& n, TArgs) { return Widen(Find(finder, n).NTR); });
  table.Get(iface, "PTRansition", [finder](const TNode& n, TArgs) { return Widen(Find(finder, n).PTR); });
  table.Put(iface, "ENABle", [finder](const TNode& n, TArgs a) {
    Find(finder, n).SetEnable(Low16(a));
    return Variant();
  });
  table.Put(iface, "NTRansition", [finder](const TNode& n, TArgs a) {
    Find(finder, n).SetNTR(Low16(a));
    return Variant();
  });
  table.Put(iface, "PTRansition", [finder](const TNode& n, TArgs a) {
    Find(finder, n).SetPTR(Low16(a));
    return Variant();
  });
}

}  // namespace

void RegisterStatusMembers(TMemberTable& table) {
  // Without a TGPIB the preset does nothing and still succeeds, whereas the register members raise
  // an error in that state.
  table.Method("ISCPI_STATus", "PRESet", [](const TNode&, TArgs) {
    if (TGPIB* gpib = ProgramGpib()) gpib->PresetStatus();
    return Variant();
  });
  // These first four finders ignore the node, since each of their registers exists once for the
  // instrument.
  RegisterMembers(table, "ISCPI_STATus_OPERation", [](TGPIB& g, const TNode&) { return g.GetOperationRegister(); });
  RegisterMembers(table, "ISCPI_STATus_QUEStionable",
                  [](TGPIB& g, const TNode&) { return g.GetQuestionableRegister(); });
  RegisterMembers(table, "ISCPI_STATus_QUEStionable_LIMit",
                  [](TGPIB& g, const TNode&) { return g.GetLimitRegister(); });
  RegisterMembers(table, "ISCPI_STATus_QUEStionable_RLIMit",
                  [](TGPIB& g, const TNode&) { return g.GetRippleLimitRegister(); });
  // The node's channel number goes to the lookup as captured, with no range check or shift here.
  RegisterMembers(table, "ISCPI_STATus_QUEStionable_LIMit_CHANnel",
                  [](TGPIB& g, const TNode& n) { return g.GetChannelLimitRegister(n.Channel()); });
  RegisterMembers(table, "ISCPI_STATus_QUEStionable_RLIMit_CHANnel",
                  [](TGPIB& g, const TNode& n) { return g.GetChannelRippleLimitRegister(n.Channel()); });
}
