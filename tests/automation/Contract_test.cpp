/*
 * Pins the automation contract, the table that TContract::Get() returns, to fixed counts and
 * structural rules. Interfaces and members refer to each other by index: an interface lists its
 * members, and a member with a node result names its child interface. Later tests hold the member
 * table's registrations, the rows of the contract file and the dispatcher's choice of root against
 * the same figures and names.
 */
#include "automation/Contract.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/MemberTable.h"

namespace {

TEST(AutomationContract, HoldsEveryInterfaceAndMemberOfTheTree) {
  const TContract& c = TContract::Get();
  int nodeInterfaces = 0;
  int treeMembers = 0;
  for (const TContractInterface& i : c.Interfaces) {
    // rfind from position 0 can match only at the start, so this is a prefix test. Plain ISCPI
    // lacks the underscore and is not counted: 134 node interfaces plus ISCPI and IKvezo716 make
    // the 136 below.
    if (i.Name.rfind("ISCPI_", 0) == 0) ++nodeInterfaces;
    if (i.Name != "IKvezo716") treeMembers += static_cast<int>(i.Members.size());
  }
  EXPECT_EQ(nodeInterfaces, 134);
  EXPECT_EQ(treeMembers, 626);
  EXPECT_EQ(c.Interfaces[static_cast<std::size_t>(c.RootInterface)].Members.size(), 4u);
  EXPECT_EQ(c.Interfaces.size(), 136u);
}

TEST(AutomationContract, SlotsRunFromSevenAndPropertiesShareTheirDispid) {
  const TContract& c = TContract::Get();
  for (const TContractInterface& i : c.Interfaces) {
    SCOPED_TRACE(std::string(i.Name));
    std::map<std::string_view, int> dispids;
    for (std::size_t j = 0; j < i.Members.size(); ++j) {
      const TContractMember& m = c.Members[static_cast<std::size_t>(i.Members[j])];
      EXPECT_EQ(m.Slot, 7 + static_cast<int>(j)) << m.Name;
      // A get and a put of one name are two members. emplace keeps the first DISPID seen for a
      // name, and a later member is compared with it.
      const auto [it, fresh] = dispids.emplace(m.Name, m.DispId);
      if (!fresh) {
        EXPECT_EQ(it->second, m.DispId) << m.Name;
      }
      if (m.Kind == TMemberKind::Get) {
        EXPECT_NE(m.Result, TValueType::None) << m.Name;
      }
      if (m.Kind == TMemberKind::Put) {
        EXPECT_FALSE(m.Params.empty()) << m.Name;
      }
      if (m.Kind != TMemberKind::Get) {
        EXPECT_NE(m.Result, TValueType::Node) << m.Name;
      }
    }
  }
  // The one interface whose slot order differs from its DISPID order.
  const int display = c.FindInterface("ISCPI_DISPlay");
  EXPECT_EQ(c.Members[static_cast<std::size_t>(c.FindMember(display, "COLor", TMemberKind::Get))].DispId, 7);
  EXPECT_EQ(c.Members[static_cast<std::size_t>(c.FindMember(display, "IMAGe", TMemberKind::Get))].DispId, 6);
}

TEST(AutomationContract, EveryNodeIsReachableFromTheScpiRoot) {
  const TContract& c = TContract::Get();
  std::set<int> seen{c.ScpiInterface};
  std::queue<int> work;
  work.push(c.ScpiInterface);
  while (!work.empty()) {
    const int i = work.front();
    work.pop();
    for (int m : c.Interfaces[static_cast<std::size_t>(i)].Members) {
      const TContractMember& member = c.Members[static_cast<std::size_t>(m)];
      // insert reports true only the first time, so an interface reached by two paths is queued
      // once and a cycle could not keep the walk going.
      if (member.Result == TValueType::Node && seen.insert(member.Child).second) work.push(member.Child);
    }
  }
  for (std::size_t i = 0; i < c.Interfaces.size(); ++i) {
    if (static_cast<int>(i) == c.RootInterface) continue;
    EXPECT_TRUE(seen.count(static_cast<int>(i))) << c.Interfaces[i].Name;
  }
  // The member-less node still exists so its path resolves.
  const int sweepTime = c.FindInterface("ISCPI_SENSe_SWEep_TIME");
  ASSERT_NE(sweepTime, NoInterface);
  EXPECT_TRUE(c.Interfaces[static_cast<std::size_t>(sweepTime)].Members.empty());
}

TEST(AutomationContract, RegisteredMembersAgreeAndEveryGetterIsThere) {
  const TContract& c = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  int registered = 0;
  for (std::size_t m = 0; m < c.Members.size(); ++m) {
    const TContractMember& member = c.Members[m];
    // The table is looked up by the member's index in the contract. A member that yields a node
    // must be registered; any other may be absent, and its body is checked only when it has an
    // entry.
    const TMemberEntry* entry = table.Find(static_cast<int>(m));
    if (member.Result == TValueType::Node) {
      ASSERT_NE(entry, nullptr) << c.Interfaces[static_cast<std::size_t>(member.Interface)].Name << "." << member.Name;
      EXPECT_TRUE(entry->MakesNode);
    } else if (entry) {
      EXPECT_FALSE(entry->MakesNode);
      EXPECT_TRUE(entry->Body);
    }
    if (entry) ++registered;
  }
  EXPECT_GT(registered, 0);
  // A registration that names no member of the contract, or a getter of the wrong kind,
  // is refused when the table is built.
  TMemberTable t;
  EXPECT_THROW(t.Get("ISCPI_SERVice", "NOSuch", [](const TNode&, TArgs) { return Variant(); }), std::logic_error);
  // PORT leads to a node and COUNt below it yields a plain value, so each is refused by the call
  // meant for the other kind.
  EXPECT_THROW(t.Get("ISCPI_SERVice", "PORT", [](const TNode&, TArgs) { return Variant(); }), std::logic_error);
  EXPECT_THROW(t.Node("ISCPI_SERVice_PORT", "COUNt"), std::logic_error);
}

TEST(AutomationContract, TheDataFileIsPlainRowsThatIncludeNothing) {
  std::ifstream in(KVEZO_CONTRACT_FILE);
  ASSERT_TRUE(in) << KVEZO_CONTRACT_FILE;
  int interfaces = 0, members = 0;
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.find("#include"), std::string::npos) << line;
    if (line.rfind("KVEZO_INTERFACE(", 0) == 0) ++interfaces;
    if (line.rfind("KVEZO_MEMBER(", 0) == 0) ++members;
  }
  EXPECT_EQ(interfaces, 136);
  // The tree's 626 members and the application root's 4, as counted in the first test.
  EXPECT_EQ(members, 630);
}

TEST(AutomationContract, TheRootIsImpliedByTheFirstName) {
  const TContract& c = TContract::Get();
  struct Case {
    TPathCall Call;
    int Root;
  };
  // The first name is the first step, or the member when there are no steps. SCPI is itself a
  // member of the application root, so SCPI.ABORt starts there while a bare ABORt starts at the
  // SCPI root.
  const Case cases[] = {
      {{{}, "NAME", TMemberKind::Get, {}}, c.RootInterface},
      {{{}, "name", TMemberKind::Get, {}}, c.RootInterface},
      {{{}, "ABORt", TMemberKind::Method, {}}, c.ScpiInterface},
      {{{{"SCPI", {}}}, "ABORt", TMemberKind::Method, {}}, c.RootInterface},
      {{{{"Application", {}}}, "Ready", TMemberKind::Get, {}}, c.RootInterface},
      {{{{"SERVice", {}}}, "PORT", TMemberKind::Get, {}}, c.ScpiInterface},
  };
  for (const Case& k : cases) EXPECT_EQ(TDispatcher::RootOf(k.Call), k.Root) << k.Call.Member;
}

}  // namespace
