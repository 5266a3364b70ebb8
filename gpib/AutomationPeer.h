#pragma once
// The bridge's automation link on the automation client: the main program's socket on the
// bridge's loop. The connection is begun without waiting (the main program may still be
// starting, and it waits for our presence without serving its socket) and tried again
// until it is made; a call waits by turning the loop until the socket has something.
// Once the loop shuts down the connection counts as lost, so a waiting call returns and
// later calls fail at once.

#include <cstdint>
#include <functional>
#include <string>

#include "bridge/AutomationLink.h"
#include "platform/base/EventLoop.h"
#include "remote/AutomationClient.h"

class TClientAutomationPeer final : public IAutomationPeer {
 public:
  // How long a session waits for the server's welcome.
  static constexpr std::int64_t WelcomeTimeoutMs = 10'000;

  TClientAutomationPeer(IEventLoop& loop, std::string socketPath);
  ~TClientAutomationPeer() override;

  // Connects and says HELLO without waiting: 0 or StatusNotRunning. Connected already: 0.
  std::uint32_t Begin();
  bool Welcomed() const { return Client.Welcomed(); }
  bool Connected() const { return Client.Connected(); }
  bool Opening() const { return IsOpening; }
  // Drops the connection (the next Begin makes a new one).
  void Drop();

  // One turn of the loop while a call waits: returns when the socket had something, or at
  // shutdown.
  void Turn();

  // IAutomationPeer.
  std::uint32_t Open() override;
  std::uint32_t Send(const TPathCall& call) override;
  bool Poll() override;
  std::uint32_t Status() const override;

  // Called from the loop when the socket has something and no call waits in Turn.
  std::function<void()> OnReadable;

 private:
  void Readable();
  void UpdateWriteWatch();

  IEventLoop& Loop;
  std::string Path;
  TAutomationClient Client;
  TWatchId ReadWatch = 0;
  TWatchId WriteWatch = 0;
  bool IsOpening = false;
  bool Activity = false;
  std::uint32_t Failure = 0;
};
