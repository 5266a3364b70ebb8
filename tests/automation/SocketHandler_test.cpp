#include "automation/SocketHandler.h"

#include <gtest/gtest.h>

#include "automation/Shell.h"
#include "remote/AutomationClient.h"

namespace {

class CountingRegisters : public IStatusRegisterTree {
 public:
  void CreateStatusRegisters() override { ++Created; }
  void DeleteStatusRegisters() override { ++Deleted; }
  int Created = 0;
  int Deleted = 0;
};

struct SocketHandlerTest : ::testing::Test {
  SocketHandlerTest() {
    const TContract& c = TContract::Get();
    for (const TContractMember& m : c.Members)
      if (m.Result == TValueType::Node) Table.Node(c.Interfaces[static_cast<std::size_t>(m.Interface)].Name, m.Name);
    Table.Get("ISCPI_SENSe_FREQuency", "STARt", [](const TNode&, TArgs) { return Variant(1.5e6); });
    Table.Method("ISCPI_SYSTem", "PRESet", [](const TNode&, TArgs) { return Variant(); });
  }
  TMemberTable Table;
};

// What a client prints for a reply that crossed the socket is what the in-process shell
// prints for the same call.
TEST_F(SocketHandlerTest, RepliesReadTheSameAsTheShellsAfterTheSocket) {
  CountingRegisters registers;
  TAutomationSessions sessions(registers, false);
  const TDispatcher dispatcher(Table);
  TSocketHandler handler(sessions, dispatcher);
  for (const char* line : {"SENSe(4).FREQuency ?", "SENSe(1).FREQuency.STARt ?", "SYSTem.PRESet()",
                           "SENSe(1).FREQuency.STARt = [1,2]", "SENSe(99).FREQuency.STARt ?",
                           "NOSUCH.THING ?"}) {
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(line, call, error)) << line;
    const TReplyFrame frame = ToReplyFrame(dispatcher.Call(call));
    const TReplyFrame crossed = std::get<TReplyFrame>([&] {
      TFrameReader reader;
      const std::string bytes = EncodeFrame(frame);
      reader.Append(bytes.data(), bytes.size());
      TFrame f;
      EXPECT_EQ(reader.Next(f), TFrameReader::TResult::Frame);
      return f;
    }());
    EXPECT_EQ(FormatReplyText(crossed, call.Kind), RunPathText(dispatcher, line)) << line;
  }
}

TEST_F(SocketHandlerTest, SessionsOpenWithTheirRoleAndTheLastCloseQuits) {
  CountingRegisters registers;
  TAutomationSessions sessions(registers, true);
  int quits = 0;
  sessions.OnQuit = [&quits] { ++quits; };
  const TDispatcher dispatcher(Table);
  TSocketHandler handler(sessions, dispatcher);
  const int bridge = handler.OpenSession(TPeerRole::Bridge, 4242, "bridge");
  const int client = handler.OpenSession(TPeerRole::Client, 77, "script");
  EXPECT_EQ(sessions.Sessions().at(bridge).Role, TSessionRole::Bridge);
  EXPECT_EQ(sessions.Sessions().at(bridge).PeerPid, 4242);
  EXPECT_EQ(sessions.Sessions().at(client).Role, TSessionRole::Client);
  handler.CloseSession(bridge);
  EXPECT_EQ(quits, 0);
  handler.CloseSession(client);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(registers.Deleted, 1);
}

TEST_F(SocketHandlerTest, TheContractIsDescribedPerInterface) {
  const std::string all = DescribeContract(TContract::Get(), "");
  const std::string one = DescribeContract(TContract::Get(), "iscpi_sense_frequency");
  EXPECT_NE(one.find("ISCPI_SENSe_FREQuency get STARt() -> R8\n"), std::string::npos) << one;
  EXPECT_NE(all.find(one), std::string::npos);
  EXPECT_EQ(DescribeContract(TContract::Get(), "NoSuchInterface"), "");
}

}  // namespace
