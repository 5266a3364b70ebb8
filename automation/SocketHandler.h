#pragma once
// The automation server's sessions and calls as the socket serves them: each connection is
// a session of TAutomationSessions, each call goes through the dispatcher, and a client
// that cannot read type information asks for the contract as text instead.

#include <functional>
#include <string>

#include "automation/Dispatcher.h"
#include "automation/Sessions.h"
#include "remote/AutomationServer.h"

class TSocketHandler final : public IAutomationHandler {
 public:
  // `dataRoot` gives the data folder whose files a failure's reason names from it, for the
  // clients and the bridge alike; without it the reason's names stay as the program made them.
  TSocketHandler(TAutomationSessions& sessions, const TDispatcher& dispatcher, std::string (*dataRoot)() = nullptr)
      : Sessions(sessions), Dispatcher(dispatcher), DataRoot(dataRoot) {}

  int OpenSession(TPeerRole role, std::int64_t peerPid, const std::string& name) override;
  void CloseSession(int session) override;
  TReplyFrame Call(int session, const TPathCall& call) override;
  bool MayWait(const TPathCall& call) override { return Dispatcher.MayWait(call); }
  std::string Describe(const std::string& interfaceName) override;

  // A bridge-role session was opened; its welcome goes out after this returns.
  std::function<void()> OnBridgeOpened;

 private:
  TAutomationSessions& Sessions;
  const TDispatcher& Dispatcher;
  std::string (*DataRoot)();
};

// The reply as it crosses the socket: a node as its interface's name and its captured
// indexes.
TReplyFrame ToReplyFrame(const TAutomationReply& reply);

// Each interface's members, one a line: "INTERFACE kind NAME(params) -> result".
std::string DescribeContract(const TContract& contract, const std::string& interfaceName);
