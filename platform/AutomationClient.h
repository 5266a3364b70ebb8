#pragma once
// The client side of the automation socket, for the bridge and for scripts. Qt-free.
//
// Non-blocking use (the bridge keeps its own loop running while a call is out): Connect,
// then send() calls, watch fd() for reading and call processIncoming(), which hands each
// reply and notification to the callbacks. call() and describe() are blocking wrappers for
// the command-line client and tests.
//
// Transport failures are status words: StatusNotRunning (nothing answers at the socket),
// StatusConnectionLost (the server went away or did not answer in time),
// StatusProtocolError (a missing, malformed or wrong-version answer).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AutomationFrame.h"

inline constexpr std::uint32_t StatusNotRunning = 0x80040154u;
inline constexpr std::uint32_t StatusConnectionLost = 0x80010108u;
inline constexpr std::uint32_t StatusProtocolError = 0x80010009u;

// $KVEZO_AUTOMATION_SOCKET when set, else instance n's socket in the runtime folder.
std::string AutomationClientSocketPath(int instance = 0);

// The reply in the path text form: a query's value, "ok" after a put or a method, "node"
// with the interface and indexes for a getter called last, or the error line.
std::string FormatReplyText(const TReplyFrame& reply, TMemberKind kind);

// Starts `argv[0]` with those arguments, without a shell, descriptors from 3 up closed in
// the child; with `detached`, its standard input and output go to /dev/null so it holds no
// pipe of the caller's open. The child's pid, or -1 with errno set.
long SpawnProgram(const std::vector<std::string>& argv, bool detached = false);

class TAutomationClient {
 public:
  TAutomationClient() = default;
  ~TAutomationClient();
  TAutomationClient(const TAutomationClient&) = delete;
  TAutomationClient& operator=(const TAutomationClient&) = delete;

  // Connects and says HELLO, waiting at most timeoutMs for WELCOME; 0 or a transport
  // status.
  std::uint32_t Connect(const std::string& path, TPeerRole role, const std::string& name,
                        int timeoutMs = 30'000);
  // Connects and queues HELLO without waiting: WELCOME arrives through processIncoming()
  // (Welcomed()); 0 or StatusNotRunning.
  std::uint32_t Start(const std::string& path, TPeerRole role, const std::string& name);
  bool Welcomed() const { return IsWelcomed; }
  void Close();
  bool Connected() const { return Fd >= 0; }
  int fd() const { return Fd; }
  const TWelcomeFrame& Welcome() const { return Greeting; }
  // The transport status that ended the connection; 0 while it lasts.
  std::uint32_t Status() const { return Failure; }

  // Queues a call and writes what the socket takes now; its id (from 1), or 0 when not
  // connected.
  std::uint32_t send(const TPathCall& call);
  std::uint32_t sendDescribe(const std::string& interfaceName);
  // True while output waits for the socket to take it (watch fd() for writing too).
  bool HasPendingOutput() const { return OutputStart < Output.size(); }
  // Writes pending output and reads what has arrived, without blocking; false once the
  // connection is gone (Status() says why).
  bool processIncoming();

  // The handler may take the value out of the frame.
  std::function<void(TReplyFrame&)> OnReply;
  std::function<void(const TNotifyFrame&)> OnNotify;
  std::function<void(const TContractFrame&)> OnContract;

  // Blocking: sends and waits for that call's reply, handing other frames to the
  // callbacks meanwhile. A transport failure gives a reply with its status.
  TReplyFrame call(const TPathCall& pathCall, int timeoutMs = 60'000);
  // Blocking: the contract's text; false with Status() on a transport failure.
  bool describe(const std::string& interfaceName, std::string& text, int timeoutMs = 60'000);

 private:
  void Fail(std::uint32_t status);
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);
  bool FlushOutput();

  int Fd = -1;
  std::uint32_t Failure = 0;
  std::uint32_t LastId = 0;
  TWelcomeFrame Greeting;
  bool IsWelcomed = false;
  TFrameReader Reader;
  std::string Output;
  std::size_t OutputStart = 0;
};
