// The calibration kit nodes over the headless program: the active kit's choice and what
// it does to the system impedance, the value members with their units, the type keywords,
// the order members' checks in their order (and the selection they leave moved), a
// factory reset, and a standard number the active kit does not hold.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStd.h"
#include "core/FastIni.h"
#include "tests/support/HeadlessModel.h"

namespace {

constexpr const char* KitPath = "SENSe(1).CORRection.COLLect.CKIT.";

// The reply in the path form, a command error shortened to "E" and its code.
std::string AskKit(const std::string& rest) {
  const std::string reply = RunPathText(TDispatcher(), KitPath + rest);
  if (reply.rfind("error 0x8004", 0) != 0) return reply;
  return "E" + std::to_string(std::stoul(reply.substr(6, 10), nullptr, 16) - 0x80040200u);
}

double KitNumber(const std::string& rest) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(KitPath + rest, call, error)) << error;
  const TAutomationReply reply = TDispatcher().Call(call);
  EXPECT_TRUE(reply.Ok()) << rest << ": " << reply.Message;
  return reply.Ok() ? reply.Value.asDouble() : std::nan("");
}

// A kit's whole content, to see that a refused call changed nothing.
TStrings KitContent(const TCalKit& kit) {
  TFastIni ini("");
  kit.SaveToIni(&ini);
  TStrings lines = ini.GetStrings();
  lines.push_back("selected " + std::to_string(kit.SelectedStd));
  return lines;
}

class CalKitMembersTest : public ::testing::Test {
 protected:
  TCalKitsDM& Kits() const { return *GetCalKitStore(); }
  TCalKit& Kit(int number) const { return *Kits().GetKit(number - 1); }

  // Kit 9, active, holding standards of these kinds in this order.
  TCalKit& MakeActiveKit(std::vector<TStdType> kinds) {
    TCalKit& kit = Kit(9);
    for (TStdType kind : kinds) kit.AddStd()->SetStdType(kind);
    kit.RepairAssignments();
    Kits().SetActiveKitIndex(8);
    return kit;
  }

  THeadlessModel Program;
};

TEST_F(CalKitMembersTest, SelectTakesKitsOneToElevenAndKeepsTheKitOtherwise) {
  EXPECT_EQ(AskKit("SELect = 11"), "ok");
  EXPECT_EQ(AskKit("SELect ?"), "11");
  EXPECT_EQ(Kits().ActiveKitIndex, 10);
  for (const char* refused : {"12", "0", "-1", "-2147483648", "2147483647"}) {
    EXPECT_EQ(AskKit(std::string("SELect = ") + refused), "E222") << refused;
    EXPECT_EQ(AskKit("SELect ?"), "11");
  }
  EXPECT_EQ(AskKit("SELect = 1"), "ok");
  EXPECT_EQ(Kits().ActiveKitIndex, 0);
}

TEST_F(CalKitMembersTest, ANewKitBringsItsFirstStandardsImpedance) {
  ASSERT_EQ(Kits().ActiveKitIndex, 0);
  ASSERT_GE(Kit(2).GetStdCount(), 1);
  Kit(2).GetStd(0)->SetArbImpedance(75);
  EXPECT_EQ(AskKit("SELect = 2"), "ok");
  EXPECT_EQ(Kits().SystemZ0, 75.0);
  // The kit already active changes nothing, not even the impedance.
  Kits().SetSystemZ0(60);
  EXPECT_EQ(AskKit("SELect = 2"), "ok");
  EXPECT_EQ(Kits().SystemZ0, 60.0);
  // An empty kit has no impedance to bring.
  ASSERT_EQ(Kit(10).GetStdCount(), 0);
  EXPECT_EQ(AskKit("SELect = 10"), "ok");
  EXPECT_EQ(Kits().SystemZ0, 60.0);
}

// Each value member in its unit: put v, get v, and the field holds v times the unit.
TEST_F(CalKitMembersTest, ValueMembersConvertByTheirUnit) {
  TCalKit& kit = MakeActiveKit({stOpen, stShort});
  const TCalStd& standard = *kit.GetStd(1);
  struct Case {
    const char* Member;
    const double TCalStd::*Field;
    double Unit;
  };
  const Case cases[] = {
      {"ARBitrary", &TCalStd::ArbImpedance, 1}, {"C0", &TCalStd::C0, 1e-15},
      {"C1", &TCalStd::C1, 1e-27},              {"C2", &TCalStd::C2, 1e-36},
      {"C3", &TCalStd::C3, 1e-45},              {"Delay", &TCalStd::OffsetDelay, 1},
      {"L0", &TCalStd::L0, 1e-12},              {"L1", &TCalStd::L1, 1e-24},
      {"L2", &TCalStd::L2, 1e-33},              {"L3", &TCalStd::L3, 1e-42},
      {"LOSS", &TCalStd::OffsetLoss, 1},        {"Z0", &TCalStd::OffsetZ0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Member);
    for (double v : {50.0, -2.5, 0.0}) {
      EXPECT_EQ(AskKit("STAN(2)." + std::string(c.Member) + " = " + std::to_string(v)), "ok");
      EXPECT_DOUBLE_EQ(standard.*c.Field, v * c.Unit);
      EXPECT_DOUBLE_EQ(KitNumber("STAN(2)." + std::string(c.Member) + " ?"), v);
    }
  }
  EXPECT_EQ(AskKit("STAN(1).C0 = 50"), "ok");
  EXPECT_DOUBLE_EQ(kit.GetStd(0)->C0, 5e-14);
  EXPECT_EQ(AskKit("STAN(1).L1 = 2"), "ok");
  EXPECT_DOUBLE_EQ(kit.GetStd(0)->L1, 2e-24);
  // A huge stored value read in a small unit is the IEEE result.
  kit.GetStd(0)->SetC3(1e300);
  EXPECT_TRUE(std::isinf(KitNumber("STAN(1).C3 ?")));
}

TEST_F(CalKitMembersTest, TypeKeywordsAreReadAndOnlyFourAreWritten) {
  TCalKit& kit = MakeActiveKit({stOpen, stUndefined});
  EXPECT_EQ(AskKit("STAN(2).TYPE ?"), "\"NONE\"");
  EXPECT_EQ(AskKit("STAN(1).TYPE ?"), "\"OPEN\"");
  EXPECT_EQ(AskKit("STAN(2).TYPE = \"short\""), "ok");
  EXPECT_EQ(kit.GetStd(1)->StdType, stShort);
  EXPECT_EQ(AskKit("STAN(2).TYPE ?"), "\"SHOR\"");
  EXPECT_EQ(AskKit("STAN(2).TYPE = \"Thru line\""), "ok");
  EXPECT_EQ(kit.GetStd(1)->StdType, stThru);
  for (const char* refused : {"SHO", "NONE", "", " OPEN", "undefined"}) {
    EXPECT_EQ(AskKit(std::string("STAN(2).TYPE = \"") + refused + "\""), "E216") << refused;
    EXPECT_EQ(kit.GetStd(1)->StdType, stThru);
  }
  EXPECT_EQ(AskKit("STAN(2).LABel = \"Thru -F-\""), "ok");
  EXPECT_EQ(kit.GetStd(1)->Label, "Thru -F-");
  EXPECT_EQ(AskKit("STAN(2).LABel ?"), "\"Thru -F-\"");
  EXPECT_EQ(AskKit("LABel = \"Bench kit\""), "ok");
  EXPECT_EQ(AskKit("LABel ?"), "\"Bench kit\"");
  EXPECT_EQ(kit.Label, "Bench kit");
}

// STAN(11) is made on a kit of two standards; every member then refuses, and no standard
// of the kit changes.
TEST_F(CalKitMembersTest, AStandardTheKitLacksIsRefusedAndNothingChanges) {
  TCalKit& kit = MakeActiveKit({stOpen, stShort});
  const TStrings before = KitContent(kit);
  const char* calls[] = {"ARBitrary ?", "ARBitrary = 1", "C0 ?", "C0 = 1", "L3 = 1", "Delay ?",
                         "LOSS = 1",    "Z0 ?",          "LABel ?", "LABel = \"x\"", "TYPE ?",
                         "TYPE = \"OPEN\""};
  for (const char* call : calls) {
    EXPECT_EQ(AskKit(std::string("STAN(11).") + call), "E222") << call;
    EXPECT_EQ(AskKit(std::string("STAN(3).") + call), "E222") << call;
  }
  EXPECT_EQ(KitContent(kit), before);
  // The node holds a number, not a standard: in another kit the number exists.
  ASSERT_GE(Kit(2).GetStdCount(), 3);
  EXPECT_EQ(AskKit("SELect = 2"), "ok");
  EXPECT_EQ(AskKit("STAN(3).LABel ?"), "\"" + Kit(2).GetStd(2)->Label + "\"");
}

TEST_F(CalKitMembersTest, OrderPutsCheckPortStandardAndKindInTurn) {
  TCalKit& kit = MakeActiveKit({stOpen, stShort, stOpen, stShort, stThru});
  EXPECT_EQ(AskKit("ORDer.OPEN(2) = 3"), "ok");
  EXPECT_EQ(AskKit("ORDer.OPEN(2) ?"), "3");
  EXPECT_EQ(AskKit("ORDer.OPEN(1) ?"), "1");
  EXPECT_EQ(kit.Open[1], 2);
  EXPECT_EQ(kit.Open[0], 0);

  // A standard of another kind: refused, yet the selection has moved to it.
  kit.SetSelectedStd(0);
  EXPECT_EQ(AskKit("ORDer.SHORt(1) = 3"), "E220");
  EXPECT_EQ(kit.SelectedStd, 2);
  EXPECT_EQ(kit.Short[0], 1);
  EXPECT_EQ(AskKit("ORDer.SHORt(1) = 4"), "ok");
  EXPECT_EQ(AskKit("ORDer.SHORt(1) ?"), "4");
  EXPECT_EQ(AskKit("ORDer.SHORt(2) ?"), "2");

  // Ports and standard numbers outside their ranges move nothing.
  kit.SetSelectedStd(0);
  const TStrings before = KitContent(kit);
  const char* refused[] = {"ORDer.OPEN(0) = 1",   "ORDer.OPEN(3) = 1",          "ORDer.LOAD(-2147483648) = 1",
                           "ORDer.OPEN(1) = 0",   "ORDer.OPEN(1) = 6",          "ORDer.SHORt(2) = -2147483648",
                           "ORDer.LOAD(1) = 2147483647", "ORDer.OPEN(0) ?",     "ORDer.LOAD(3) ?",
                           "ORDer.SHORt(-2147483648) ?"};
  for (const char* call : refused) EXPECT_EQ(AskKit(call), "E222") << call;
  EXPECT_EQ(KitContent(kit), before);

  // A kit without a load reads 0.
  EXPECT_EQ(AskKit("ORDer.LOAD(1) ?"), "0");
  EXPECT_EQ(AskKit("ORDer.LOAD(2) ?"), "0");
}

TEST_F(CalKitMembersTest, TheThruNeedsTwoDifferentPortsAndAThru) {
  TCalKit& kit = MakeActiveKit({stOpen, stShort, stThru, stOpen, stThru});
  kit.SetSelectedStd(0);
  const TStrings before = KitContent(kit);
  const std::pair<const char*, const char*> refused[] = {
      {"ORDer.THRU(1, 1) = 5", "E220"}, {"ORDer.THRU(2, 2) ?", "E220"},  {"ORDer.THRU(3, 1) = 5", "E222"},
      {"ORDer.THRU(1, 0) ?", "E222"},   {"ORDer.THRU(1, 2) = 6", "E222"}, {"ORDer.THRU(-2147483648, 1) ?", "E222"},
      {"ORDer.THRU(3, 3) = 5", "E222"},  // the ports' ranges before their equality
  };
  for (const auto& [call, error] : refused) EXPECT_EQ(AskKit(call), error) << call;
  EXPECT_EQ(KitContent(kit), before);

  EXPECT_EQ(AskKit("ORDer.THRU(1, 2) = 4"), "E220");
  EXPECT_EQ(kit.SelectedStd, 3);
  EXPECT_EQ(AskKit("ORDer.THRU(1, 2) = 5"), "ok");
  EXPECT_EQ(AskKit("ORDer.THRU(2, 1) ?"), "5");
  EXPECT_EQ(kit.Thru, 4);
}

TEST_F(CalKitMembersTest, ResetGivesAKitWithoutFactoryContentsBackEmpty) {
  TCalKit& kit = Kit(8);
  kit.AddStd()->SetStdType(stLoad);
  kit.SetLabel("Mine");
  Kits().SetActiveKitIndex(7);
  ASSERT_EQ(kit.GetStdCount(), 1);
  EXPECT_EQ(AskKit("RESet()"), "ok");
  EXPECT_EQ(kit.GetStdCount(), 0);
  EXPECT_EQ(AskKit("LABel ?"), "\"Empty\"");
  EXPECT_FALSE(kit.Modified);
  for (const char* slot : {"OPEN", "SHORt", "LOAD"})
    for (int port : {1, 2}) EXPECT_EQ(AskKit(std::string("ORDer.") + slot + "(" + std::to_string(port) + ") ?"), "0");
  EXPECT_EQ(AskKit("ORDer.THRU(1, 2) ?"), "0");

  // A factory kit gets its contents back.
  const TStrings factory = KitContent(Kit(1));
  Kits().SetActiveKitIndex(0);
  EXPECT_EQ(AskKit("STAN(1).C0 = 1"), "ok");
  EXPECT_NE(KitContent(Kit(1)), factory);
  EXPECT_EQ(AskKit("RESet()"), "ok");
  EXPECT_EQ(KitContent(Kit(1)), factory);
}

}  // namespace
