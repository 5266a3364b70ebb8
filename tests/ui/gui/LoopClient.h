#pragma once
// An automation client of the program in process, served from the test's own loop: a call
// in path text sends and pumps until its reply.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "remote/AutomationClient.h"
#include "remote/PathText.h"

// An automation client served from the test's loop.
class TLoopClient {
 public:
  using TPump = std::function<bool(const std::function<bool()>& until)>;
  TLoopClient(TPump pump, const std::string& path, TPeerRole role) : Pump(std::move(pump)) {
    Client.OnReply = [this](const TReplyFrame& reply) { Replies.push_back(reply); };
    Client.OnNotify = [this](const TNotifyFrame& note) {
      if (note.Kind == TNotifyKind::GoToLocal) ++ReturnsToLocal;
    };
    Started = Client.Start(path, role, "test") == 0 && Pump([this] {
      Client.processIncoming();
      return Client.Welcomed() || !Client.Connected();
    }) && Client.Welcomed();
  }
  // The call in path text and its reply's text.
  std::string Call(const std::string& text) {
    TPathCall call;
    std::string error;
    if (!ParsePathCall(text, call, error)) return "unparsed: " + error;
    const std::size_t before = Replies.size();
    if (Client.send(call) == 0) return "not sent";
    if (!Pump([&] {
          Client.processIncoming();
          return Replies.size() > before;
        }))
      return "no reply";
    return FormatReplyText(Replies.back(), call.Kind);
  }
  // Reads what has arrived.
  void Read() { Client.processIncoming(); }

  bool Started = false;
  std::vector<TReplyFrame> Replies;
  int ReturnsToLocal = 0;

 private:
  TPump Pump;
  TAutomationClient Client;
};
