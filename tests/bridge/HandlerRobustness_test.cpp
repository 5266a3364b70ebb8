// Server answers the rows do not expect, replies beyond the output buffer and a ripple table
// of a whole input buffer, on the marker, ripple limit, display, gate, analysis, time
// domain, colour, hard-copy, file, service and clock rows. After each the bridge serves
// the next query as usual.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge/ScpiCommandTable.h"
#include "tests/bridge/GoldenTable.h"
#include "tests/bridge/LinkFixture.h"

namespace {

const char* const RbFamilies[] = {"RippleLimitHandlers.golden", "DisplayUpdateHandlers.golden",
                                  "GateFixtureHandlers.golden", "AnalysisHandlers.golden",
                                  "TimeDomainHandlers.golden",  "ServiceClockHandlers.golden",
                                  "ColourCopyHandlers.golden",  "MemoryHandlers.golden"};

GoldenTable RbTable(const char* family) {
  return ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/" + family);
}

// The first golden query of each row that the server answers with a value and the bridge
// with a text.
std::map<int, GoldenCase> RbAnsweredQueries(const char* family) {
  std::map<int, GoldenCase> first;
  for (const GoldenCase& c : RbTable(family).Cases)
    if (c.Message.find('?') != std::string::npos && c.Errors.empty() && c.Reply != "-" &&
        c.Reply.rfind("hex:", 0) != 0 && !c.Answers.empty())
      first.emplace(c.Row, c);
  return first;
}

// A ripple limit query that must still be answered after a fault.
void RbStillServes(LinkFixture& f) {
  f.ClearErrors();
  f.Server.Values["CALCulate(1).SELected.RLIMit.FAIL"] = Variant(true);
  EXPECT_EQ(f.Ask("CALC:RLIM:FAIL?"), std::optional<std::string>("1"));
  EXPECT_TRUE(f.Errors().empty());
}

std::vector<double> RbValues(std::size_t count) {
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = (i % 2 ? -1.0 : 1.0) * (1e6 + 0.5 * static_cast<double>(i));
  return values;
}

}  // namespace

// Every query row of these families: a server that answers nothing gives -200 and no reply;
// the same query answered afterwards gives its golden reply on the same connection.
TEST(HandlerRobustness, NullAnswerOfEveryQueryRowIsAnExecutionError) {
  std::set<int> covered;
  for (const char* family : RbFamilies) {
    for (const auto& [row, c] : RbAnsweredQueries(family)) {
      SCOPED_TRACE(std::string(family) + " row " + std::to_string(row) + ": " + c.Message);
      covered.insert(row);
      LinkFixture f;
      EXPECT_FALSE(f.Ask(c.Message).has_value());
      EXPECT_EQ(f.Server.Log.size(), 1u);
      EXPECT_EQ(f.Errors(), std::vector<std::string>{"-200, Execution error"});
      f.ClearErrors();
      ApplyGoldenAnswers(c, f);
      EXPECT_EQ(f.Ask(c.Message), std::optional<std::string>(c.Reply));
      EXPECT_TRUE(f.Errors().empty());
    }
  }
  // Every query row of the range was tried: a row without an answered golden case would
  // go unnoticed otherwise.
  for (const ScpiCommandRow& row : ScpiCommandTable)
    if (((row.Index >= 188 && row.Index <= 222) || (row.Index >= 318 && row.Index <= 510)) &&
        row.Pattern.ends_with('?')) {
      EXPECT_TRUE(covered.count(row.Index)) << "query row " << row.Index;
    }
}

// Answers of the wrong shape for each reply kind: -200, nothing queued, and the bridge
// keeps serving.
TEST(HandlerRobustness, WrongShapeAnswersAreExecutionErrors) {
  struct Case {
    const char* Query;
    const char* Key;
    Variant Answer;
  };
  const Case cases[] = {
      {"CALC:RLIM:DATA?", "CALCulate(1).SELected.RLIMit.DATA", Variant("1,1,1E6,2E6,0.5")},
      {"CALC:RLIM:DATA?", "CALCulate(1).SELected.RLIMit.DATA", Variant(VariantArray{Variant(1.0), Variant(2.0)})},
      {"CALC:RLIM:REP?", "CALCulate(1).SELected.RLIMit.REPort.DATA", Variant(std::int32_t{3})},
      {"CALC:FUNC:DATA?", "CALCulate(1).SELected.FUNCtion.DATA", Variant(1.5)},
      {"CALC:LIM:REP:ALL?", "CALCulate(1).SELected.LIMit.REPort.ALL", Variant(VariantArray{Variant(1.0)})},
      {"SYST:TIME?", "SYSTem.TIME", Variant(VariantArray{Variant(13.0), Variant(7.0), Variant(59.0)})},
      {"DISP:COL:TRAC2:DATA?", "DISPlay.COLor.TRACe(2).DATA", Variant("12,0,255")},
      {"CALC:RLIM:DISP:VAL?", "CALCulate(1).SELected.RLIMit.DISPlay.Value", Variant(std::int32_t{1})},
      {"CALC:RLIM:DISP:SEL?", "CALCulate(1).SELected.RLIMit.DISPlay.SELect", Variant(2.0)},
      {"STAT:QUES:RLIM:CHAN2:COND?", "STATus.QUEStionable.RLIMit.CHANnel(2).CONDition", Variant(true)},
      {"CALC:RLIM:FAIL?", "CALCulate(1).SELected.RLIMit.FAIL", Variant(std::int32_t{1})},
      {"CALC:TRAN:TIME:STAR?", "CALCulate(1).SELected.TRANsform.TIME.STARt", Variant(std::vector<double>{1e-9})},
      {"SERV:SWE:POIN?", "SERVice.SWEep.POINts", Variant("16001")},
  };
  for (const Case& c : cases) {
    for (const char* format : {"ASC", "REAL"}) {
      SCOPED_TRACE(std::string(c.Query) + " " + format + " " + FakeAutomationServer::Typed(c.Answer));
      LinkFixture f;
      f.Send(std::string("FORM:DATA ") + format);
      f.Server.Values[c.Key] = c.Answer;
      EXPECT_FALSE(f.Ask(c.Query).has_value());
      EXPECT_EQ(f.Errors(), std::vector<std::string>{"-200, Execution error"});
      f.Server.Values.erase(c.Key);
      RbStillServes(f);
    }
  }
}

// The device's real output buffer of 20,000,000 bytes: an ASCII list or a text beyond it is
// cut to the buffer with +404; a block that does not fit is refused whole with +403.
TEST(HandlerRobustness, RepliesBeyondTwentyMegabytes) {
  constexpr std::size_t capacity = 20000000;
  // 1,200,000 values make 21,599,999 characters in ASCII and 9,600,000 bytes as REAL32.
  const std::vector<double> many = RbValues(1200000);
  {
    LinkFixture f(4096, capacity);
    f.Server.Values["CALCulate(1).SELected.RLIMit.DATA"] = Variant(many);
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:DATA?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), capacity);
    EXPECT_EQ(reply->substr(0, 36), "+1.000000000E+006,-1.000000500E+006,");
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"404, Query truncated"});
    RbStillServes(f);
  }
  {
    LinkFixture f(4096, capacity);
    f.Server.Values["CALCulate(1).SELected.LIMit.REPort.ALL"] = Variant(many);
    f.Send("FORM:DATA REAL");
    const std::optional<std::string> reply = f.Ask("CALC:LIM:REP:ALL?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), capacity);
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"404, Query truncated"});
    RbStillServes(f);
  }
  {
    LinkFixture f(4096, capacity);
    f.Server.Values["CALCulate(1).SELected.RLIMit.DISPlay.Value"] = Variant(std::string(capacity + 1, 'A'));
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:DISP:VAL?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, std::string(capacity, 'A'));
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"404, Query truncated"});
    RbStillServes(f);
  }
  {
    // Exactly the buffer: no error.
    LinkFixture f(4096, capacity);
    f.Server.Values["CALCulate(1).SELected.RLIMit.DISPlay.Value"] = Variant(std::string(capacity, 'B'));
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:DISP:VAL?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), capacity);
    EXPECT_TRUE(f.Errors().empty());
  }
  // 2,499,998 doubles are 19,999,984 data bytes and fit with their ten header bytes;
  // 2,500,000 do not, as REAL, yet do as REAL32.
  struct Block {
    std::size_t Count;
    const char* Format;
    bool Fits;
  };
  for (const Block& b : {Block{2499998, "REAL", true}, Block{2500000, "REAL", false}, Block{2500000, "REAL32", true}}) {
    SCOPED_TRACE(std::to_string(b.Count) + " " + b.Format);
    LinkFixture f(4096, capacity);
    f.Server.Values["CALCulate(1).SELected.RLIMit.REPort.DATA"] = Variant(RbValues(b.Count));
    f.Send(std::string("FORM:DATA ") + b.Format);
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:REP?");
    if (b.Fits) {
      ASSERT_TRUE(reply.has_value());
      EXPECT_EQ(reply->size(), 10 + b.Count * (std::string(b.Format) == "REAL" ? 8 : 4));
      EXPECT_TRUE(f.Errors().empty());
    } else {
      EXPECT_FALSE(reply.has_value());
      EXPECT_EQ(f.Errors(), std::vector<std::string>{"403, Query ignored"});
    }
    RbStillServes(f);
  }
}

// A ripple table that fills the whole input buffer of 1 MiB reaches the server whole, every
// value as it was written.
TEST(HandlerRobustness, RippleTableOfOneMebibyteIsPassedWhole) {
  constexpr std::size_t input = 1048576;
  std::string message = "CALC2:RLIM:DATA (";
  std::vector<double> expected;
  for (int i = 0; message.size() < input - 40; ++i) {
    const std::string item = std::to_string(i % 3) + "." + std::to_string(i % 1000) + "E" + std::to_string(i % 10);
    message += (i ? "," : "") + item;
    expected.push_back(std::stod(item));
  }
  message += ")";
  ASSERT_LT(message.size(), input);
  LinkFixture f(input);
  f.Send(message);
  EXPECT_TRUE(f.Errors().empty());
  ASSERT_EQ(f.Server.Calls.size(), 1u);
  EXPECT_EQ(FakeAutomationServer::Key(f.Server.Calls[0], true), "CALCulate(2).SELected.RLIMit.DATA");
  ASSERT_EQ(f.Server.Calls[0].Args.size(), 1u);
  ASSERT_EQ(f.Server.Calls[0].Args[0].kind(), Variant::Kind::DoubleArray);
  EXPECT_EQ(f.Server.Calls[0].Args[0].asDoubles(), expected);
  RbStillServes(f);
}

// Printing, the copy that waits for the operator's OK and the power calibration are ordinary
// calls that return late: while they wait the bus is served and the status the server sends
// is applied, so the next unit of the message already sees it.
TEST(HandlerRobustness, BlockingMembersApplyStatusWhileTheyWait) {
  struct Case {
    const char* Message;
    const char* Key;
  };
  for (const Case& c : {Case{"HCOP", "HCOPy.IMMediate"}, Case{"MMEM:COPY 'a.lim','b.lim'", "MMEMory.COPY"},
                        Case{"SOUR:POW:PORT2:CORR:COLL", "SOURce(1).POWer.PORT(2).CORRection.COLLect.ACQuire"}}) {
    SCOPED_TRACE(c.Message);
    LinkFixture f;
    f.Server.NotifyBefore[c.Key] = {{TNotifyKind::Status, 1, 0}};
    f.Server.Hold = c.Key;
    std::uint8_t statusWhileHeld = 0;
    bool repliedWhileHeld = true;
    f.Server.WhileHeld = [&] {
      f.Bus.DeliverAll();
      statusWhileHeld = f.Bus.ReadStatus();
      repliedWhileHeld = f.Bus.ResponseUnread();
    };
    const std::optional<std::string> stb = f.Ask(std::string(c.Message) + ";*STB?");
    ASSERT_TRUE(stb.has_value());
    EXPECT_NE(std::stoi(*stb) & 128, 0) << *stb;
    EXPECT_FALSE(repliedWhileHeld);
    EXPECT_NE(statusWhileHeld & StatusOperation, 0);
    EXPECT_GE(f.Server.HeldTurns, 2);
    ASSERT_FALSE(f.Server.Log.empty());
    EXPECT_EQ(f.Server.Log[0].rfind(c.Key, 0), 0u) << f.Server.Log[0];
    EXPECT_TRUE(f.Errors().empty());
  }
}
