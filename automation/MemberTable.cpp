/*
 * Builds the table that ties contract members to the code that carries them out. Program() runs
 * the registration functions over one table; their Node, Get, Put and Method calls all end in Set,
 * which looks the names up in the contract and stores the entry at the member's own number. Find
 * later reads it by that number.
 */
#include "automation/MemberTable.h"

#include <stdexcept>
#include <string>

const TMemberTable& TMemberTable::Program() {
  // If a registration throws, the static stays uninitialised: the exception reaches the caller and
  // the next call builds the table again from the start.
  static const TMemberTable table = [] {
    TMemberTable t;
    RegisterTreeShape(t);
    RegisterRootMembers(t);
    RegisterServiceMembers(t);
    RegisterMathMembers(t);
    RegisterDisplayMembers(t);
    RegisterMarkerMembers(t);
    RegisterAnalysisMembers(t);
    RegisterStatusMembers(t);
    RegisterCalculateMembers(t);
    RegisterLimitMembers(t);
    RegisterSweepMembers(t);
    RegisterSourceMembers(t);
    RegisterCorrectionMembers(t);
    RegisterCorrectionDataMembers(t);
    RegisterCorrectionAcquireMembers(t);
    RegisterCommonMembers(t);
    RegisterSystemMembers(t);
    RegisterMemoryMembers(t);
    RegisterExtensionMembers(t);
    RegisterCalKitMembers(t);
    RegisterFixtureMembers(t);
    return t;
  }();
  return table;
}

TMemberTable::TMemberTable() : Entries(TContract::Get().Members.size()) {}

void TMemberTable::Set(std::string_view iface, std::string_view member, TMemberKind kind,
                       TMemberEntry entry) {
  const TContract& contract = TContract::Get();
  const int i = contract.FindInterface(iface);
  const int m = contract.FindMember(i, member, kind);
  // A registration that names nothing of the contract is a programming error, caught by
  // the first test that builds the table.
  if (m < 0) throw std::logic_error("no contract member " + std::string(iface) + "." + std::string(member));
  // Both directions are checked: a body registered for a member whose result is a node fails just
  // as Node() does for a member that returns a plain value.
  if (entry.MakesNode != (contract.Members[static_cast<std::size_t>(m)].Result == TValueType::Node))
    throw std::logic_error("node getter mismatch at " + std::string(iface) + "." + std::string(member));
  // A later registration of the same member and kind replaces the earlier one.
  Entries[static_cast<std::size_t>(m)] = std::move(entry);
}

void TMemberTable::Node(std::string_view iface, std::string_view member, TIndexCheck check) {
  TMemberEntry e;
  e.MakesNode = true;
  e.Check = check;
  Set(iface, member, TMemberKind::Get, std::move(e));
}

void TMemberTable::Get(std::string_view iface, std::string_view member, TMemberBody body, TMemberWaits waits) {
  Set(iface, member, TMemberKind::Get, TMemberEntry{false, TIndexCheck::None, std::move(body), waits});
}

void TMemberTable::Put(std::string_view iface, std::string_view member, TMemberBody body, TMemberWaits waits) {
  Set(iface, member, TMemberKind::Put, TMemberEntry{false, TIndexCheck::None, std::move(body), waits});
}

void TMemberTable::Method(std::string_view iface, std::string_view member, TMemberBody body,
                          TMemberWaits waits) {
  Set(iface, member, TMemberKind::Method, TMemberEntry{false, TIndexCheck::None, std::move(body), waits});
}
