/*
 * Sends SCPI messages through the bridge's device, client and link to a fake automation server,
 * then checks the reply, the error queue and the server's call log. The first command that needs
 * the server opens the connection, which later commands reuse; once it is lost, commands fail
 * without opening it again. Server notifications reach the device through the link, either when
 * the loop services it or while a call is out. The tests script the fake beforehand with values,
 * error codes, notifications or a point of loss, and each builds its own fixture, so no connection
 * or kept reply carries over between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bridge/LinkFixture.h"

using Strings = std::vector<std::string>;

// The log tells where a message was stopped. ON and 3E9, which exceeds the 32-bit maximum
// 2147483647, are refused before any call, so their logs are empty. 2.9 goes out as 2, its
// fraction dropped rather than rounded. Channel 9 of 8 and the count -1 are not checked on the
// bridge's side: both calls reach the server, and error 201 follows the call.
TEST(HandlerFrame, MarkerCountExemplar) {
  LinkFixture f;
  f.Server.ChannelCount = 8;
  f.Send("CALC2:MARK:COUN 3");
  EXPECT_EQ(f.Server.Log, Strings{"CALCulate(2).SELected.MARKer(1).COUNt put I4 3"});
  EXPECT_TRUE(f.Errors().empty());

  struct Case {
    const char* Message;
    Strings Log;
    Strings Errors;
  } cases[] = {
      {"CALC2:MARK:COUN ON", {}, {"-104, Data type error"}},
      {"CALC:MARK:COUN -1", {"CALCulate(1).SELected.MARKer(1).COUNt put I4 -1"}, {}},
      {"CALC:MARK:COUN 2.9", {"CALCulate(1).SELected.MARKer(1).COUNt put I4 2"}, {}},
      {"CALC:MARK:COUN 3E9", {}, {"106, Numeric parameter overflow"}},
      {"CALC9:MARK:COUN 3", {"CALCulate(9).SELected.MARKer(1).COUNt put I4 3"}, {"201, Invalid channel index"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    // One fixture serves all the cases, so the log and errors of the previous case must go before
    // the next message.
    f.Server.Log.clear();
    f.ClearErrors();
    f.Send(c.Message);
    EXPECT_EQ(f.Server.Log, c.Log);
    EXPECT_EQ(f.Errors(), c.Errors);
  }
  // Values are keyed by the path without its indices, whereas the log writes them out, as in
  // CALCulate(2).
  f.Server.Values["CALCulate.SELected.MARKer.COUNt"] = Variant(std::int32_t{5});
  EXPECT_EQ(f.Ask("CALC:MARK:COUN?"), "5");
}

// Results built as 0x80040200 plus a code give that code back: 0x800402C9 ends in 0x2C9, which is
// 713, and 713 - 512 = 201. Small positive results such as 106 and 310 pass unchanged, but 1 is a
// success status in COM and becomes 200, as do the general failure and the link's own statuses.
TEST(ScpiComClientTest, ReportComErrorTable) {
  struct Case {
    std::int32_t Result;
    int Code;
  } cases[] = {
      {static_cast<std::int32_t>(0x800402C9u), 201},  // the server's channel index error
      {static_cast<std::int32_t>(0x80040000u | (0x200 + 302)), 302},
      {static_cast<std::int32_t>(0x80040000u | (0x200 + 211)), 211},
      {static_cast<std::int32_t>(0x80040000u | (0x200 + 114)), 114},
      {static_cast<std::int32_t>(0x80004005u), 200},  // E_FAIL
      {static_cast<std::int32_t>(StatusNotRunning), 200},
      {static_cast<std::int32_t>(StatusConnectionLost), 200},
      {static_cast<std::int32_t>(StatusProtocolError), 200},
      {1, 200},  // S_FALSE
      {106, 106},
      {310, 310},
      {static_cast<std::int32_t>(0x800402D4u), 212},
  };
  for (const Case& c : cases) EXPECT_EQ(ScpiComClient::ErrorCodeOf(c.Result), c.Code) << std::hex << c.Result;

  // What the bus reads for them.
  LinkFixture f;
  // The code found is not always the number the bus reads: 310 is queued as -310, while 212, taken
  // from 0x800402D4, ends as the general -200, just like the result 1.
  f.Client.LastResult = 310;
  f.Client.ReportComError();
  f.Client.LastResult = static_cast<std::int32_t>(0x800402D4u);
  f.Client.ReportComError();
  f.Client.LastResult = 1;
  f.Client.ReportComError();
  EXPECT_EQ(f.Errors(), (Strings{"-310, System error", "-200, Execution error", "-200, Execution error"}));
}

TEST(ScpiComClientTest, ConnectionLifecycle) {
  LinkFixture f;
  // A failed attempt to connect costs the command its reply and one error but is not remembered,
  // so the next command tries again.
  f.Server.Connects = FakeAutomationServer::Presence::Absent;
  EXPECT_EQ(f.Ask("*IDN?"), std::nullopt);
  EXPECT_EQ(f.Errors(), Strings{"-200, Execution error"});
  f.ClearErrors();

  f.Server.Connects = FakeAutomationServer::Presence::Present;
  f.Server.Values["NAME"] = Variant("Kvezo 716");
  EXPECT_EQ(f.Ask("*IDN?"), "Kvezo 716");
  EXPECT_EQ(f.Ask("*IDN?"), "Kvezo 716");
  EXPECT_EQ(f.Server.Opens, 2);  // one failed, one that succeeded and was kept
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ScpiComClientTest, HandshakeErrorIsSystemErrorOnlyWhileConnecting) {
  LinkFixture f;
  f.Server.Connects = FakeAutomationServer::Presence::HandshakeError;
  f.Send("*RST");
  EXPECT_EQ(f.Errors(), Strings{"-310, System error"});
  // The failure comes before the command is sent, so the server logs no call.
  EXPECT_TRUE(f.Server.Log.empty());
}

TEST(ScpiComClientTest, ProtocolErrorOnAConnectedLinkIsAnExecutionError) {
  LinkFixture f;
  // The first *RST succeeds. *TRG meets the loss and is still logged, since it had been sent; the
  // last *RST fails without reaching the server. That makes two errors but only two logged calls.
  f.Server.LostAfterCalls = 1;
  f.Server.LostStatus = StatusProtocolError;
  f.Send("*RST;*TRG;*RST");
  EXPECT_EQ(f.Errors(), (Strings{"-200, Execution error", "-200, Execution error"}));
  EXPECT_EQ(f.Server.Log, (Strings{"IEEE4882.RST method", "IEEE4882.TRG method"}));
  EXPECT_EQ(f.LinkLost, 1);
}

TEST(ScpiComClientTest, LostLinkFailsEveryLaterCommandAndIsReportedOnce) {
  LinkFixture f;
  // Both calls of the first message fit within the two allowed, so the loss shows only at the next
  // *RST. That command, ABOR and STAT:PRES then queue one error each, while the loss itself is
  // reported once.
  f.Server.LostAfterCalls = 2;
  f.Send("*RST;*TRG");
  EXPECT_TRUE(f.Errors().empty());
  f.Send("*RST");
  f.Send("ABOR;STAT:PRES");
  EXPECT_EQ(f.Errors(), (Strings{"-200, Execution error", "-200, Execution error", "-200, Execution error"}));
  EXPECT_EQ(f.LinkLost, 1);
  EXPECT_EQ(f.Server.Opens, 1);
  EXPECT_TRUE(f.Link.Lost());
  // Notifications after the loss are ignored, and no call is made for them.
  f.Link.Service();
  EXPECT_EQ(f.LinkLost, 1);
}

TEST(AutomationLinkTest, SingleWaitsWhileTheBusIsServed) {
  LinkFixture f;
  // Both notifications arrive while the call is out. The status change must be visible at once,
  // but the go-to-local needs a server call of its own, which has to wait until SINGle has
  // finished.
  f.Server.NotifyBefore["TRIGger.SEQuence.SINGle"] = {{TNotifyKind::Status, 1, 0}, {TNotifyKind::GoToLocal, 0, 0}};
  f.Server.Hold = "TRIGger.SEQuence.SINGle";
  std::uint8_t statusDuringCall = 0;
  bool executingDuringCall = false;
  // Runs inside the Ask below, so the locals captured by reference are still alive and are filled
  // before the checks read them.
  f.Server.WhileHeld = [&] {
    // The test drives the device while the call is out: a status read is answered and a
    // second message waits for the first.
    f.Bus.DeliverAll();
    statusDuringCall = f.Bus.ReadStatus();
    f.Bus.Write("*RST");
    f.Bus.DeliverAll();
    executingDuringCall = f.Device->Executing();
  };
  // The device must be in remote before a go-to-local has anything to undo. The logs are cleared
  // afterwards so that entry 0 is the call under test.
  f.Bus.Remote();
  f.Bus.DeliverAll();
  f.Server.Log.clear();
  f.Bus.Log.clear();

  const auto reply = f.Ask("TRIG:SING;*STB?");
  ASSERT_TRUE(reply.has_value());
  // 128 is bit 7 of the status byte, the operation summary. *STB? follows TRIG:SING in the same
  // message, so it reads the status that arrived during the call.
  EXPECT_TRUE((std::stoi(*reply) & 128) != 0) << *reply;
  EXPECT_TRUE(executingDuringCall);
  EXPECT_TRUE(statusDuringCall & StatusOperation);
  EXPECT_EQ(f.Bus.Calls("ReturnToLocal").size(), 1u);
  // The call, then the remote/local call the go-to-local caused, then the second message.
  ASSERT_GE(f.Server.Log.size(), 3u);
  EXPECT_EQ(f.Server.Log[0], "TRIGger.SEQuence.SINGle method");
  EXPECT_EQ(f.Server.Log[1], "SYSTem.LOCal method");
  EXPECT_EQ(f.Server.Log[2], "IEEE4882.RST method");
  EXPECT_GE(f.Server.HeldTurns, 2);
  EXPECT_TRUE(f.Errors().empty());
}

TEST(AutomationLinkTest, NotificationsBetweenCallsAndWrongReplyShapes) {
  LinkFixture f;
  // Before connecting nothing is delivered; after, status values other than 0 set.
  f.Server.Notify(TNotifyKind::Status, 7, 3);
  f.Link.Service();
  EXPECT_EQ(f.Device->Registers().StatusByte & StatusQuestionable, 0);
  // Opens the connection. The notification queued before it was not dropped, and its effect shows
  // after the next Service.
  f.Send("*RST");
  f.Link.Service();
  EXPECT_NE(f.Device->Registers().StatusByte & StatusQuestionable, 0);
  // The first number being 0 clears the bit, even with 9 beside it.
  f.Server.Notify(TNotifyKind::Status, 0, 9);
  f.Link.Service();
  EXPECT_EQ(f.Device->Registers().StatusByte & StatusQuestionable, 0);

  struct Case {
    const char* Message;
    const char* Key;
    Variant Value;
  } cases[] = {
      {"STAT:OPER:COND?", "STATus.OPERation.CONDition", Variant("12")},
      {"OUTP?", "OUTPut.STATe", Variant(std::vector<double>{1.0})},
      {"TRIG:SOUR?", "TRIGger.SEQuence.SOURce", Variant()},
      {"*IDN?", "NAME", Variant(std::int32_t{3})},
  };
  // Each value has a type that the query does not accept, such as text for a condition register or
  // an integer for the name. The query gives no reply and one execution error instead of a
  // converted value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    f.ClearErrors();
    f.Server.Values[c.Key] = c.Value;
    EXPECT_EQ(f.Ask(c.Message), std::nullopt);
    EXPECT_EQ(f.Errors(), Strings{"-200, Execution error"});
  }
  f.ClearErrors();
  // The wrongly typed name from the last case was not kept, so this query asks the server again.
  f.Server.Values["NAME"] = Variant("");
  EXPECT_EQ(f.Ask("*IDN?"), "\"\"");
  EXPECT_EQ(f.Errors(), Strings{});
}

namespace {

// Counts the requests that really reached the server, which tells a kept identification from a
// fresh one even when the text is equal. It holds only while the test leaves the log uncleared.
int NameCalls(const LinkFixture& f) {
  return static_cast<int>(std::count(f.Server.Log.begin(), f.Server.Log.end(), "NAME get"));
}

}  // namespace

// *IDN? asks the server once; its notification, taken in before the next *IDN? is
// answered, makes the next one ask again. What the server never announced is not seen.
TEST(AutomationLinkTest, TheIdentificationIsKeptUntilTheServerSaysItChanged) {
  LinkFixture f;
  f.Server.Values["NAME"] = Variant("Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  f.Server.Values["NAME"] = Variant("Mervak, K716, , 1.0/03");
  // The server's value has changed without a notification, so both queries in the message still
  // get the kept text and the count stays at 1.
  EXPECT_EQ(f.Ask("*IDN?;*IDN?"), "Mervak, K716, 00000007, 1.0/03;Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(NameCalls(f), 1);
  // Not handed over by the loop yet: the link takes it in itself.
  f.Server.Notify(TNotifyKind::Identity, 0, 0);
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, , 1.0/03");
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, , 1.0/03");
  EXPECT_EQ(NameCalls(f), 2);
  // Between calls, through the loop, the same.
  f.Server.Values["NAME"] = Variant("Mervak, K716, 00KZ0716, 1.0/03");
  f.Server.Notify(TNotifyKind::Identity, 0, 0);
  f.Link.Service();
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, 00KZ0716, 1.0/03");
  EXPECT_EQ(NameCalls(f), 3);
  EXPECT_TRUE(f.Errors().empty());
}

// What is not kept: a reply that a change crossed, an error, and anything once the link
// is lost.
TEST(AutomationLinkTest, AnIdentificationThatCrossedAChangeOrFailedIsAskedAgain) {
  LinkFixture f;
  f.Server.Values["NAME"] = Variant("Mervak, K716, 00000007, 1.0/03");
  // The change arrives during the first request, so its reply is passed on but not kept. The
  // second query asks again with nothing crossing it, and the third uses that reply: two requests
  // for three queries.
  f.Server.NotifyBefore["NAME"] = {{TNotifyKind::Identity, 0, 0}};
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  f.Server.NotifyBefore.clear();
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(f.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(NameCalls(f), 2);

  LinkFixture g;
  // The failed request is logged too, so the count of 2 below is one failure and one success.
  g.Server.Codes["NAME"] = 200;
  EXPECT_EQ(g.Ask("*IDN?"), std::nullopt);
  g.Server.Codes.clear();
  g.Server.Values["NAME"] = Variant("Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(g.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  EXPECT_EQ(NameCalls(g), 2);

  LinkFixture h;
  h.Server.Values["NAME"] = Variant("Mervak, K716, 00000007, 1.0/03");
  // The identification uses up the one call allowed, and *RST then meets the loss. A kept text is
  // thus at hand, yet the last query must fail rather than answer for a server that is gone.
  h.Server.LostAfterCalls = 1;
  EXPECT_EQ(h.Ask("*IDN?"), "Mervak, K716, 00000007, 1.0/03");
  h.Send("*RST");
  // Drops the error of *RST, so the one checked below belongs to *IDN? alone.
  h.ClearErrors();
  EXPECT_EQ(h.Ask("*IDN?"), std::nullopt);
  EXPECT_EQ(h.Errors(), Strings{"-200, Execution error"});
}
