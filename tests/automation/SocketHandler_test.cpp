/*
 * Drives a TSocketHandler over a hand-filled member table, so that replies, session ends and
 * refusal reasons can be held against known texts. The fixture gives the table its nodes from the
 * contract and two leaf bodies; a dispatcher over that table serves the handler and, in the first
 * test, the shell's text form as well. A call is parsed from path text and sent under the id that
 * OpenSession returned, and the role behind that id decides how a refusal's message is written.
 * The tests of reasons attach a local TLang to the application context and must detach it before
 * they return.
 */
#include "automation/SocketHandler.h"

#include <gtest/gtest.h>

#include "automation/Shell.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "core/UserText.h"
#include "remote/AutomationClient.h"

namespace {

// Counts the calls instead of building registers, so a test can tell that the tree was deleted
// exactly once.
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
    // Each member of the contract whose result is a node is registered, so that a path such as
    // SENSe(1).FREQuency can be walked down to the leaves given below.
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
  // The lines mix a node, a number, a method with an empty result, a put to a member registered
  // with a getter only, a large index and an unknown name, so refusals are compared as well as
  // values.
  for (const char* line : {"SENSe(4).FREQuency ?", "SENSe(1).FREQuency.STARt ?", "SYSTem.PRESet()",
                           "SENSe(1).FREQuency.STARt = [1,2]", "SENSe(99).FREQuency.STARt ?",
                           "NOSUCH.THING ?"}) {
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(line, call, error)) << line;
    const TReplyFrame frame = ToReplyFrame(dispatcher.Call(call));
    // The frame is encoded, fed to a reader and taken out again; std::get throws if another kind
    // of frame comes back.
    const TReplyFrame crossed = std::get<TReplyFrame>([&] {
      TFrameReader reader;
      const std::string bytes = EncodeFrame(frame);
      reader.Append(bytes.data(), bytes.size());
      TFrame f;
      EXPECT_EQ(reader.Next(f), TFrameReader::TResult::Frame);
      return f;
    }());
    // The left side has been through the bytes and the right side never leaves the process, so a
    // field lost in the encoding shows as a different text.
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
  // One of the two sessions is still open after this close, so nothing may quit yet; the client's
  // close leaves none, and then the quit and the deletion happen once each.
  handler.CloseSession(bridge);
  EXPECT_EQ(quits, 0);
  handler.CloseSession(client);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(registers.Deleted, 1);
}

// A refusal's reason as each reader of the socket gets it, with the program in either
// language: a script's client reads the interface's words and the user's name as given,
// its control byte by name; the bridge reads the English words and the name apart, marked,
// never told in English though it holds the program's own phrase.
TEST_F(SocketHandlerTest, AReasonNamesTheUsersFileAsGivenToEveryReader) {
  // The hex escape ends at the dot, which is no hex digit, so the name holds the single byte 0x01
  // before ".lim". In `shown` the backslash is itself escaped, so the same place holds the four
  // characters \x01.
  const std::string name =
      "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043f\u0440\u043e\u0447"
      "\u0438\u0442\u0430\u0442\u044c \u0444\u0430\u0439\u043b\x01.lim";
  const std::string shown =
      "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043f\u0440\u043e\u0447"
      "\u0438\u0442\u0430\u0442\u044c \u0444\u0430\u0439\u043b\\x01.lim";
  // This takes the place of the fixture's body for the same member. It has no return statement and
  // so must leave by the exception of RefuseNamedFile.
  Table.Method("ISCPI_SYSTem", "PRESet", [&name](const TNode&, TArgs) -> Variant {
    RefuseNamedFile(name, LangText("it holds no section",
                                   "\u0432 \u043d\u0451\u043c \u043d\u0435\u0442 "
                                   "\u0440\u0430\u0437\u0434\u0435\u043b\u0430"));
  });
  CountingRegisters registers;
  TAutomationSessions sessions(registers, false);
  const TDispatcher dispatcher(Table);
  TSocketHandler handler(sessions, dispatcher);
  const int bridge = handler.OpenSession(TPeerRole::Bridge, 4242, "bridge");
  const int client = handler.OpenSession(TPeerRole::Client, 77, "script");
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall("SYSTem.PRESet()", call, error)) << error;
  TLang language;
  // The context gets the address of a local object, which is why the test ends by attaching null.
  TAppContext::Instance().Attach<TLang>(&language);
  const struct {
    unsigned char English;
    std::string Client;
  } languages[] = {
      {0,
       "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043f\u0440\u043e\u0447\u0438\u0442\u0430\u0442"
       "\u044c \u0444\u0430\u0439\u043b \"" +
           shown +
           "\": \u0432 \u043d\u0451\u043c \u043d\u0435\u0442 "
           "\u0440\u0430\u0437\u0434\u0435\u043b\u0430"},
      {1, "Cannot read file \"" + shown + "\": it holds no section"},
  };
  for (const auto& l : languages) {
    // Cast to int because an unsigned char would be traced as a character, not as 0 or 1.
    SCOPED_TRACE(static_cast<int>(l.English));
    language.UsesEnglish = l.English;
    const TReplyFrame toClient = handler.Call(client, call);
    EXPECT_FALSE(toClient.Message.empty());
    EXPECT_EQ(toClient.Message, l.Client);
    const TReplyFrame toBridge = handler.Call(bridge, call);
    // The parts marked true are the user's own text and keep the raw 0x01 byte. The expected parts
    // are the same on both passes, as the bridge's words must not follow the program's language.
    EXPECT_EQ(PartsOfMarked(toBridge.Message),
              (TMessageParts{{"Cannot read file \"", false}, {name, true}, {"\": it holds no section", false}}));
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
}

// A refused file is named from the data folder for a script's client and for the bridge
// alike; a file outside the folder, one beside it whose name starts as the folder's does
// included, keeps its whole path for both.
TEST_F(SocketHandlerTest, AReasonNamesAFileFromTheDataFolderForEveryReader) {
  std::string name;
  // The name is captured by reference, so each row below changes what the next call refuses
  // without registering the member again.
  Table.Method("ISCPI_SYSTem", "PRESet", [&name](const TNode&, TArgs) -> Variant {
    RefuseNamedFile(name, "it holds no section");
  });
  CountingRegisters registers;
  TAutomationSessions sessions(registers, false);
  const TDispatcher dispatcher(Table);
  TSocketHandler handler(sessions, dispatcher, [] { return std::string("/home/u/data/"); });
  // It shares the sessions with the first handler, so the client's id opened there is valid here
  // too.
  TSocketHandler unrooted(sessions, dispatcher);
  const int bridge = handler.OpenSession(TPeerRole::Bridge, 4242, "bridge");
  const int client = handler.OpenSession(TPeerRole::Client, 77, "script");
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall("SYSTem.PRESet()", call, error)) << error;
  TLang language;
  language.UsesEnglish = 1;
  TAppContext::Instance().Attach<TLang>(&language);
  // The folder is given with its closing slash, and that decides the third row:
  // "/home/u/database/c.lim" begins with "/home/u/data" but not with "/home/u/data/", so it stays
  // whole instead of becoming "base/c.lim". The folder's own path without the slash is no file
  // inside it and stays whole too.
  const struct {
    std::string Path;
    std::string Named;
  } rows[] = {
      {"/home/u/data/other.lim", "other.lim"},
      {"/home/u/data/State/a.sta", "State/a.sta"},
      {"/home/u/database/c.lim", "/home/u/database/c.lim"},
      {"/srv/nets/fixture.s2p", "/srv/nets/fixture.s2p"},
      {"/home/u/data", "/home/u/data"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Path);
    name = row.Path;
    EXPECT_EQ(handler.Call(client, call).Message, "Cannot read file \"" + row.Named + "\": it holds no section");
    EXPECT_EQ(PartsOfMarked(handler.Call(bridge, call).Message),
              (TMessageParts{{"Cannot read file \"", false}, {row.Named, true}, {"\": it holds no section", false}}));
    // Without a data folder the names stay as the program made them.
    EXPECT_EQ(unrooted.Call(client, call).Message, "Cannot read file \"" + row.Path + "\": it holds no section");
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
}

TEST_F(SocketHandlerTest, TheContractIsDescribedPerInterface) {
  const std::string all = DescribeContract(TContract::Get(), "");
  // The interface is asked for in lower case although the contract spells it in mixed case, so the
  // lookup must ignore case.
  const std::string one = DescribeContract(TContract::Get(), "iscpi_sense_frequency");
  EXPECT_NE(one.find("ISCPI_SENSe_FREQuency get STARt() -> R8\n"), std::string::npos) << one;
  // An empty text would be found in any string, so this check has meaning only because the line
  // before it proved that `one` has content.
  EXPECT_NE(all.find(one), std::string::npos);
  EXPECT_EQ(DescribeContract(TContract::Get(), "NoSuchInterface"), "");
}

}  // namespace
