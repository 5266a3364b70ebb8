#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiCommandTable.h"

namespace {

// The automation contract read as data: interface -> member rows.
struct ContractMember {
  std::string Kind;  // Get, Put, Method
  int ParamCount = 0;
  std::string Result;
};
using Contract = std::map<std::string, std::multimap<std::string, ContractMember>>;

Contract ReadContract() {
  Contract contract;
  std::ifstream in(KVEZO_CONTRACT_DEF);
  EXPECT_TRUE(in.good());
  // KVEZO_MEMBER("interface", slot, dispid, "member", Kind, "parameters", "result"): the
  // quoted fields are the odd pieces between quotes, the kind stands between the 4th and 5th.
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("KVEZO_MEMBER(", 0) != 0) continue;
    std::vector<std::string> pieces;
    std::stringstream fields(line);
    for (std::string piece; std::getline(fields, piece, '"');) pieces.push_back(piece);
    if (pieces.size() < 8) {
      ADD_FAILURE() << line;
      continue;
    }
    std::string kind = pieces[4];
    std::erase_if(kind, [](char c) { return c == ',' || c == ' '; });
    const std::string& params = pieces[5];
    const int count = params.empty() ? 0 : static_cast<int>(std::count(params.begin(), params.end(), ',')) + 1;
    contract[pieces[1]].insert({pieces[3], {kind, count, pieces[7]}});
  }
  return contract;
}

const char* KindName(TMemberKind kind) {
  switch (kind) {
    case TMemberKind::Get: return "Get";
    case TMemberKind::Put: return "Put";
    case TMemberKind::Method: return "Method";
  }
  return "";
}

// Empty when the descriptor's path, member, kind and argument count exist in the contract.
std::string Trace(const Contract& contract, const ScpiRowDescriptor& d) {
  const std::string first = d.Path.empty() ? d.Member : d.Path.front().Name;
  std::string iface = contract.at("IKvezo716").count(first) ? "IKvezo716" : "ISCPI";
  for (const ScpiStep& step : d.Path) {
    const int args = step.Index.From == ScpiFrom::None ? 0 : 1;
    bool found = false;
    auto [lo, hi] = contract.at(iface).equal_range(step.Name);
    for (auto it = lo; it != hi; ++it)
      if (it->second.Kind == "Get" && it->second.ParamCount == args && contract.count(it->second.Result)) {
        iface = it->second.Result;
        found = true;
        break;
      }
    if (!found) return "no getter " + iface + "." + step.Name + " with " + std::to_string(args) + " index";
  }
  auto [lo, hi] = contract.at(iface).equal_range(d.Member);
  for (auto it = lo; it != hi; ++it) {
    if (it->second.Kind != KindName(d.Kind)) continue;
    if (it->second.ParamCount != static_cast<int>(d.Args.size()))
      return iface + "." + d.Member + " takes " + std::to_string(it->second.ParamCount) + " arguments";
    return {};
  }
  return "no " + std::string(KindName(d.Kind)) + " " + iface + "." + d.Member;
}

}  // namespace

// The table's consistency: every row that makes a call is sound against its own pattern and
// slots and reaches a member of the automation contract; a row answered by its call has
// one; an alias names a row that makes a call. Each failure names the row.
TEST(DescriptorCheck, EveryRowsCallIsSoundAndInTheContract) {
  EXPECT_EQ(BridgeHandlerFaults(), std::vector<std::string>{});
  const Contract contract = ReadContract();
  ASSERT_TRUE(contract.count("IKvezo716") && contract.count("ISCPI"));
  std::size_t calls = 0;
  for (const ScpiCommandRow& row : ScpiCommandTable) {
    SCOPED_TRACE(std::string(row.NameText));
    const ScpiRowDescriptor* d = RowDescriptor(row.Name);
    EXPECT_EQ(d != nullptr, row.Call.Calls);
    if (row.Call.Use == ScpiRowUse::Call) {
      EXPECT_TRUE(row.Call.Calls);
    }
    if (row.Call.Use == ScpiRowUse::Alias) {
      EXPECT_NE(RowDescriptor(row.Call.Target), nullptr);
    }
    if (!d) continue;
    ++calls;
    EXPECT_EQ(CheckDescriptor(*d), std::vector<std::string>{});
    EXPECT_EQ(Trace(contract, *d), "");
  }
  EXPECT_EQ(calls, AllRowDescriptors().size() + 2);
  for (const ScpiRowDescriptor& d : DeviceCallDescriptors())
    EXPECT_EQ(Trace(contract, d), "") << CommandRow(d.Row).NameText;
}

// A member the contract lacks, a wrong kind or argument count, and an index on a node that
// takes none are each found and told.
TEST(DescriptorCheck, ACallOutsideTheContractIsFound) {
  const Contract contract = ReadContract();
  ScpiRowDescriptor start = *RowDescriptor(Row::SENSe_FREQuency_STARt);
  struct Case {
    const char* What;
    void (*Spoil)(ScpiRowDescriptor&);
  } cases[] = {
      {"member", [](ScpiRowDescriptor& d) { d.Member = "STARTT"; }},
      {"kind", [](ScpiRowDescriptor& d) { d.Kind = TMemberKind::Method; }},
      {"arguments", [](ScpiRowDescriptor& d) { d.Args.push_back(Arg(ScpiRule::Signed, 0)); }},
      {"index", [](ScpiRowDescriptor& d) { d.Path[1].Index = {ScpiFrom::Constant, 1}; }},
  };
  EXPECT_EQ(Trace(contract, start), "");
  for (const Case& c : cases) {
    ScpiRowDescriptor d = start;
    c.Spoil(d);
    EXPECT_NE(Trace(contract, d), "") << c.What;
  }
}

TEST(DescriptorCheck, FindsEachKindOfFault) {
  auto faultsOf = [](ScpiRowDescriptor d) { return CheckDescriptor(d); };
  struct Case {
    const char* What;
    ScpiRowDescriptor Descriptor;
  } cases[] = {
      {"row outside the table", {static_cast<Row>(900), {}, "X", TMemberKind::Method, {}, ScpiReply::None}},
      {"suffix the pattern lacks", {Row::STATus_OPERation_ENABle, {NodeAtSuffix("STATus", 0)}, "ENABle", TMemberKind::Put,
                                    {Arg(ScpiRule::Signed, 0)}, ScpiReply::None}},
      {"parameter the row lacks", {Row::STATus_OPERation_ENABle, {}, "ENABle", TMemberKind::Put, {Arg(ScpiRule::Signed, 1)}, ScpiReply::None}},
      {"boolean rule on a number", {Row::STATus_OPERation_ENABle, {}, "ENABle", TMemberKind::Put, {Arg(ScpiRule::Boolean, 0)}, ScpiReply::None}},
      {"keyword table too short", {Row::TRIGger_SEQuence_SOURce, {}, "SOURce", TMemberKind::Put, {KeywordArg(0, {"INT", "EXT", "MAN"})},
                                   ScpiReply::None}},
      {"text rule on a choice", {Row::TRIGger_SEQuence_SOURce, {}, "SOURce", TMemberKind::Put, {Arg(ScpiRule::Text, 0)}, ScpiReply::None}},
      {"parameter not passed", {Row::STATus_OPERation_ENABle, {}, "ENABle", TMemberKind::Put, {}, ScpiReply::None}},
      {"query without reply", {Row::STATus_OPERation_ENABle_Q, {}, "ENABle", TMemberKind::Get, {}, ScpiReply::None}},
  };
  for (const Case& c : cases) EXPECT_FALSE(faultsOf(c.Descriptor).empty()) << c.What;

  const ScpiRowDescriptor& count = *RowDescriptor(Row::CALCulate_SELected_MARKer_COUNt);
  std::vector<ScpiRowDescriptor> twice{count, count};
  EXPECT_EQ(CheckDescriptors(twice).size(), 1u);
}
