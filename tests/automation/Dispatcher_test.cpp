/*
 * Drives the dispatcher with member tables whose handlers are small lambdas, so a call's
 * conversions and failures show without an instrument. A line of path text is parsed into a
 * TPathCall, resolved step by step to a node, its arguments converted, and the handler run; the
 * outcome comes back as a TAutomationReply or, through RunPathText, as the shell's one-line
 * answer. A command error's code is added to 0x80040200 to form the status: 220 is 0xDC and gives
 * 0x800402DC. The last tests cover array arguments and which calls may wait.
 */
#include "automation/Dispatcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Shell.h"
#include "remote/PathText.h"

namespace {

// Every node getter of the tree without its index check, so these paths need no model.
void AddOpenGetters(TMemberTable& t) {
  const TContract& c = TContract::Get();
  for (const TContractMember& m : c.Members)
    if (m.Result == TValueType::Node) t.Node(c.Interfaces[static_cast<std::size_t>(m.Interface)].Name, m.Name);
}

// A parse failure is recorded but does not stop the test, since ASSERT cannot be used in a
// function that returns a value; the call is then still dispatched as parsed so far.
TAutomationReply CallText(const TMemberTable& table, std::string_view text) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(text, call, error)) << text << ": " << error;
  return TDispatcher(table).Call(call);
}

// The put handlers append their converted argument to Received, the getters answer with whatever
// Result holds, and FailWith picks what PRESet throws. The handlers capture this, so a test
// changes their behaviour through the fields between calls. Clear Received before checking a new
// call, or older arguments are still in it.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    AddOpenGetters(Table);
    Table.Put("ISCPI_DISPlay", "SPLit", [this](const TNode&, TArgs a) {
      Received.push_back(a[0]);
      return Variant();
    });
    Table.Put("ISCPI_SENSe_FREQuency", "STARt", [this](const TNode&, TArgs a) {
      Received.push_back(a[0]);
      return Variant();
    });
    Table.Put("ISCPI_INITiate", "CONTinuous", [this](const TNode&, TArgs a) {
      Received.push_back(a[0]);
      return Variant();
    });
    Table.Get("ISCPI_INITiate", "CONTinuous", [this](const TNode&, TArgs) { return Result; });
    Table.Get("ISCPI_SENSe_FREQuency", "STARt", [this](const TNode&, TArgs) { return Result; });
    Table.Method("ISCPI_SYSTem", "PRESet", [this](const TNode&, TArgs) -> Variant {
      if (FailWith == 1) throw std::bad_alloc();
      if (FailWith == 2) throw ECommandError(220, "Parameter error");
      ++Presets;
      return Variant();
    });
  }

  TMemberTable Table;
  std::vector<Variant> Received;
  Variant Result;
  int FailWith = 0;
  int Presets = 0;
};

TEST_F(DispatcherTest, IntegerArgumentsConvertOrFailWithTheirCode) {
  struct Case {
    const char* Text;
    std::uint32_t Status;
    std::int32_t Value;
  };
  // Text may carry spaces around the number and a comma as the decimal sign. Halves go to the even
  // neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 2147483648 is one past the largest
  // 32-bit integer. A failed conversion has the bare status 0x80040200, with no code added, and
  // the handler must not have run.
  const Case cases[] = {
      {"DISPlay.SPLit = \"12\"", 0, 12},
      {"DISPlay.SPLit = \" 7 \"", 0, 7},
      {"DISPlay.SPLit = \"2,5\"", 0, 2},
      {"DISPlay.SPLit = 2.5", 0, 2},
      {"DISPlay.SPLit = 3.5", 0, 4},
      {"DISPlay.SPLit = -2.5", 0, -2},
      {"DISPlay.SPLit = 2147483648", 0x80040200u, 0},
      {"DISPlay.SPLit = \"x1\"", 0x80040200u, 0},
      {"DISPlay.SPLit = \"nan\"", 0x80040200u, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Text);
    Received.clear();
    const TAutomationReply reply = CallText(Table, k.Text);
    EXPECT_EQ(reply.Status, k.Status) << reply.Message;
    if (k.Status == 0) {
      ASSERT_EQ(Received.size(), 1u);
      EXPECT_EQ(Received[0], Variant(k.Value));
    } else {
      EXPECT_TRUE(Received.empty());
      EXPECT_EQ(reply.Interface, "ISCPI_DISPlay");
    }
  }
}

TEST_F(DispatcherTest, NonFiniteNumbersAreOutOfRangeBeforeAnyCall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf}) {
    for (const char* member : {"SPLit", "STARt"}) {
      // The call is built by hand so that a real NaN or infinity reaches the conversion. It fails
      // with code 222 (0xDE) for the integer SPLit and the floating point STARt alike, unlike the
      // text "nan" above, which is a plain conversion failure.
      TPathCall call;
      if (std::string(member) == "SPLit") {
        call.Steps = {{"DISPlay", {}}};
      } else {
        call.Steps = {{"SENSe", {Variant(std::int32_t{1})}}, {"FREQuency", {}}};
      }
      call.Member = member;
      call.Kind = TMemberKind::Put;
      call.Args = {Variant(bad)};
      const TAutomationReply reply = TDispatcher(Table).Call(call);
      EXPECT_EQ(reply.Status, 0x800402DEu) << member;
      EXPECT_EQ(reply.Message, "Data out of range");
    }
    // An index argument too.
    TPathCall call{{{"SENSe", {Variant(bad)}}, {"FREQuency", {}}}, "STARt", TMemberKind::Get, {}};
    EXPECT_EQ(TDispatcher(Table).Call(call).Status, 0x800402DEu);
  }
  EXPECT_TRUE(Received.empty());
}

TEST_F(DispatcherTest, BooleansInAreNonZeroAndOutAreOneOrZero) {
  // 0.5 must count as true, so the value is compared with zero before any rounding: rounded to an
  // integer first, it would become 0 and read as false.
  for (const char* text : {"INITiate(1).CONTinuous = -1", "INITiate(1).CONTinuous = 1",
                           "INITiate(1).CONTinuous = 2", "INITiate(1).CONTinuous = 0.5"}) {
    Received.clear();
    ASSERT_TRUE(CallText(Table, text).Ok()) << text;
    EXPECT_EQ(Received.at(0), Variant(true)) << text;
  }
  Received.clear();
  ASSERT_TRUE(CallText(Table, "INITiate(1).CONTinuous = 0").Ok());
  EXPECT_EQ(Received.at(0), Variant(false));
  for (const Variant& result : {Variant(true), Variant(std::int32_t{-1}), Variant(std::int32_t{7})}) {
    Result = result;
    EXPECT_EQ(RunPathText(TDispatcher(Table), "INITiate(1).CONTinuous ?"), "1");
  }
  Result = Variant(false);
  EXPECT_EQ(RunPathText(TDispatcher(Table), "INITiate(1).CONTinuous ?"), "0");
}

TEST_F(DispatcherTest, DoubleResultsReadBackBitForBit) {
  // The values include the smallest subnormal, the largest magnitude and negative zero. The check
  // compares bytes because -0.0 == 0.0 holds and would hide a lost sign.
  for (double x : {0.1, 1.0 / 3.0, 5e-324, -0.0, 6e9, -1.7976931348623157e308}) {
    Result = Variant(x);
    const std::string text = RunPathText(TDispatcher(Table), "SENSe(1).FREQuency.STARt ?");
    Variant back;
    ASSERT_TRUE(ParsePathValue(text, back)) << text;
    const double y = VariantToDouble(back);
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << text;
  }
}

TEST_F(DispatcherTest, FailuresAreContainedAndTheNextCallWorks) {
  // PRESet first throws std::bad_alloc, which becomes the bare 0x80040200, then a command error
  // with code 220, which keeps its message. Both throws come before the counter, so Presets ends
  // at 1 after the one good call.
  FailWith = 1;
  TAutomationReply reply = CallText(Table, "SYSTem.PRESet()");
  EXPECT_EQ(reply.Status, 0x80040200u);
  EXPECT_EQ(reply.Interface, "ISCPI_SYSTem");
  EXPECT_EQ(reply.Source, "");
  FailWith = 2;
  reply = CallText(Table, "SYSTem.PRESet()");
  EXPECT_EQ(reply.Status, 0x800402DCu);
  EXPECT_EQ(reply.Message, "Parameter error");
  FailWith = 0;
  EXPECT_EQ(RunPathText(TDispatcher(Table), "SYSTem.PRESet()"), "ok");
  EXPECT_EQ(Presets, 1);
}

TEST_F(DispatcherTest, TheShellAnswersEveryKindOfLine) {
  const TDispatcher dispatcher(Table);
  EXPECT_EQ(RunPathText(dispatcher, "DISPlay.SPLit = 3"), "ok");
  EXPECT_EQ(RunPathText(dispatcher, "SYSTem.PRESet()"), "ok");
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(4).FREQuency ?"), "node ISCPI_SENSe_FREQuency 3");
  Result = Variant("a \"quoted\" text");
  // Results are converted to the member's type as arguments are, so a string from a floating point
  // getter is an error. The message puts the value in quotes, and the shell then escapes each
  // quote in the message once.
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(1).FREQuency.STARt ?"),
            "error 0x80040200 \"\\\"a \\\"quoted\\\" text\\\" is not a valid floating point value\" "
            "[ISCPI_SENSe_FREQuency]");
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(1).FREQuency.STARt = [1,2]"),
            "error 0x80040200 \"[1,2] is not a valid floating point value\" [ISCPI_SENSe_FREQuency]");
  // Nothing after the equals sign gives a different status from a failed conversion. Only the
  // start of the answer is compared, so the rest of the message may change.
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(1).FREQuency.STARt = ").rfind("error 0x80070057 \"a value expected", 0), 0u);
}

TEST_F(DispatcherTest, CallsThatCannotBeMadeGiveDispatchStatuses) {
  struct Case {
    const char* Text;
    std::uint32_t Status;
  };
  const Case cases[] = {
      {"NOSuch.PRESet()", DispatchStatus::MemberNotFound},
      {"SYSTem.NOSuch()", DispatchStatus::MemberNotFound},
      {"SYSTem.PRESet ?", DispatchStatus::MemberNotFound},        // no get of that name
      {"SYSTem.PRESet = 1", DispatchStatus::MemberNotFound},      // no put either
      {"DISPlay.SPLit.X ?", DispatchStatus::MemberNotFound},      // not a node getter
      {"SENSe.FREQuency.STARt ?", DispatchStatus::BadParamCount}, // the channel missing
      {"SENSe(1,2).FREQuency.STARt ?", DispatchStatus::BadParamCount},
      {"SYSTem.PRESet(1)", DispatchStatus::BadParamCount},
      {"SERVice.PORT.COUNt ?", DispatchStatus::NotImplemented},   // not in this table
  };
  for (const Case& k : cases) {
    const TAutomationReply reply = CallText(Table, k.Text);
    EXPECT_EQ(reply.Status, k.Status) << k.Text;
  }
  // Names match whole, letter case ignored.
  EXPECT_EQ(RunPathText(TDispatcher(Table), "system.preset()"), "ok");
  // The SCPI short forms, the capital letters of a name, are not accepted as aliases.
  EXPECT_EQ(CallText(Table, "SYST.PRES()").Status, DispatchStatus::MemberNotFound);

  // Overlong calls are answered as a bad parameter count too: here a path of 17 steps, then a call
  // with 9 arguments.
  TPathCall deep;
  for (int i = 0; i < 17; ++i) deep.Steps.push_back({"SYSTem", {}});
  deep.Member = "PRESet";
  deep.Kind = TMemberKind::Method;
  EXPECT_EQ(TDispatcher(Table).Call(deep).Status, DispatchStatus::BadParamCount);
  TPathCall wide{{}, "PRESet", TMemberKind::Method, std::vector<Variant>(9, Variant(std::int32_t{1}))};
  wide.Steps = {{"SYSTem", {}}};
  EXPECT_EQ(TDispatcher(Table).Call(wide).Status, DispatchStatus::BadParamCount);
}

TEST_F(DispatcherTest, CapturedIndexesSaturateInsteadOfWrapping) {
  // A node keeps its index counted from zero, one less than the argument: SENSe(4) above holds 3.
  // For the smallest integer that subtraction would overflow, so the index stays at INT_MIN, while
  // the largest gives INT_MAX - 1.
  TAutomationReply reply = CallText(Table, "STATus.QUEStionable.LIMit.CHANnel(-2147483648) ?");
  ASSERT_TRUE(reply.Ok()) << reply.Message;
  ASSERT_TRUE(reply.Node);
  EXPECT_EQ(reply.Node->Index[0], INT_MIN);
  reply = CallText(Table, "STATus.QUEStionable.RLIMit.CHANnel(2147483647) ?");
  ASSERT_TRUE(reply.Node);
  EXPECT_EQ(reply.Node->Index[0], INT_MAX - 1);
  EXPECT_EQ(TContract::Get().Interfaces[static_cast<std::size_t>(reply.Node->Interface)].Name,
            "ISCPI_STATus_QUEStionable_RLIMit_CHANnel");
  // A checked getter at the extremes fails its check without overflow.
  TMemberTable checked;
  // These getters do check their index. TRACe takes 16, kept as 15, but refuses 0 and 17 and both
  // integer extremes with code 114 (0x72).
  RegisterTreeShape(checked);
  for (const char* text : {"DISPlay.COLor.TRACe(-2147483648) ?", "DISPlay.COLor.TRACe(2147483647) ?",
                           "DISPlay.COLor.TRACe(0) ?", "DISPlay.COLor.TRACe(17) ?"})
    EXPECT_EQ(CallText(checked, text).Status, 0x80040272u) << text;
  reply = CallText(checked, "DISPlay.COLor.TRACe(16) ?");
  ASSERT_TRUE(reply.Node);
  EXPECT_EQ(reply.Node->Index[0], 15);
}

TEST(DispatcherRoot, AFailingRootMemberCarriesTheSourceAndNodeMembersNone) {
  TMemberTable table;
  AddOpenGetters(table);
  // The return type must be spelled out: a body that only throws would otherwise be deduced as
  // returning void. Both handlers throw the same error, so the replies differ just in interface
  // and source, and the shell's line shows no source.
  table.Get("IKvezo716", "NAME", [](const TNode&, TArgs) -> Variant {
    throw ECommandError(200, "Execution error");
  });
  table.Get("ISCPI_SERVice_PORT", "COUNt", [](const TNode&, TArgs) -> Variant {
    throw ECommandError(200, "Execution error");
  });
  TAutomationReply reply = CallText(table, "NAME ?");
  EXPECT_EQ(reply.Status, 0x800402C8u);
  EXPECT_EQ(reply.Interface, "IKvezo716");
  EXPECT_EQ(reply.Source, "Kvezo716.Application");
  reply = CallText(table, "SERVice.PORT.COUNt ?");
  EXPECT_EQ(reply.Status, 0x800402C8u);
  EXPECT_EQ(reply.Interface, "ISCPI_SERVice_PORT");
  EXPECT_EQ(reply.Source, "");
  EXPECT_EQ(RunPathText(TDispatcher(table), "NAME ?"),
            "error 0x800402C8 \"Execution error\" [IKvezo716]");
  // The roots' getters: a fresh ISCPI node, and the root object itself.
  EXPECT_EQ(RunPathText(TDispatcher(table), "SCPI ?"), "node ISCPI");
  EXPECT_EQ(RunPathText(TDispatcher(table), "Application.Application ?"), "node IKvezo716");
}

TEST(DispatcherArrays, ArrayArgumentsAreCheckedThroughTheSharedHelper) {
  EXPECT_EQ(ReadArrayArgument(Variant(std::vector<double>{1, 2, 3, 4}, 7), 4),
            (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(ReadArrayArgument(Variant(VariantArray{Variant("1,5"), Variant(std::int32_t{2})}), 2),
            (std::vector<double>{1.5, 2}));
  // Turns the outcome into one number: the command error's code, 0 for a failed conversion, and -1
  // when the argument is accepted, which matches none of the expected values.
  auto codeOf = [](const Variant& v, long n) {
    try {
      ReadArrayArgument(v, n);
    } catch (const ECommandError& e) {
      return e.Code;
    } catch (const EConvertError&) {
      return 0;
    }
    return -1;
  };
  // A scalar is refused even when one element is wanted, and so is an array of the wrong length,
  // both with 220. A NaN element gives 222, and text that is no number fails as a conversion.
  EXPECT_EQ(codeOf(Variant(1.0), 1), 220);
  EXPECT_EQ(codeOf(Variant(std::vector<double>{1, 2}), 3), 220);
  EXPECT_EQ(codeOf(Variant(std::vector<double>{1, std::nan("")}), 2), 222);
  EXPECT_EQ(codeOf(Variant(VariantArray{Variant("x")}), 1), 0);
}

}  // namespace

namespace {

// The program's table says which calls may wait, from the path's names alone: the sweep
// trigger and the acquisitions do, queries and settings do not, and a path that names
// nothing cannot.
TEST(DispatcherWaits, OnlyTheMembersMarkedWaitingMayWait) {
  const TDispatcher dispatcher;
  const struct {
    const char* Path;
    bool Waits;
  } rows[] = {
      {"TRIGger.SEQuence.SINGle()", true},
      {"SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1", true},
      {"SENSe(1).CORRection.COLLect.ACQuire.THRU = [2, 1]", true},
      {"SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 1", true},
      {"TRIGger.SEQuence.IMMediate()", false},
      {"CALCulate(1).SELected.DATA.FDATa ?", false},
      {"NAME ?", true},  // for an instrument on its way
      {"SENSe(1).NOSuch.ACQuire.OPEN = 1", false},
  };
  for (const auto& row : rows) {
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(row.Path, call, error)) << row.Path << ": " << error;
    // The call is only looked up, not run, so triggers and acquisitions can be asked about without
    // an instrument.
    EXPECT_EQ(dispatcher.MayWait(call), row.Waits) << row.Path;
  }
}

}  // namespace
