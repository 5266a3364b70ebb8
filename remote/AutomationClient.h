#pragma once
// The client side of the automation socket, for the bridge and for scripts. Qt-free.
//
// Non-blocking use (the bridge keeps its own loop running while a call is out): Connect,
// then send() calls, watch fd() for reading and call processIncoming(), which hands each
// reply and notification to the callbacks. call() and describe() are blocking wrappers for
// the command-line client and tests.
//
// Transport failures are status words. Connecting can end in StatusNotRunning (no socket
// file, or a stale one nobody listens on), StatusOtherUser (the socket or its folder belongs
// to another user), StatusBusy (the server's backlog is full), StatusRefused (the server
// closed before its welcome frame), StatusNoAnswer (no welcome in time) or
// StatusProtocolError (a malformed or wrong-version answer); a connection that was up ends
// in StatusConnectionLost. ConnectFailureText words each for a person.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/EventLoop.h"
#include "remote/AutomationFrame.h"

inline constexpr std::uint32_t StatusNotRunning = 0x80040154u;
inline constexpr std::uint32_t StatusConnectionLost = 0x80010108u;
inline constexpr std::uint32_t StatusProtocolError = 0x80010009u;
inline constexpr std::uint32_t StatusOtherUser = 0x80070005u;
inline constexpr std::uint32_t StatusBusy = 0x8001010Au;
inline constexpr std::uint32_t StatusRefused = 0x80010001u;
inline constexpr std::uint32_t StatusNoAnswer = 0x8001011Fu;

// The status of a connect(2) that failed with this errno value. Only a missing or stale
// socket file reads as "not running": that is the one status worth starting a server for.
std::uint32_t ConnectStatusOfErrno(int error);

// One line for a person about a transport status, naming the socket.
std::string ConnectFailureText(std::uint32_t status, const std::string& socketPath);

// $KVEZO_AUTOMATION_SOCKET when set, else instance n's socket in the runtime folder; empty
// when there is no private runtime folder (DeviceLockFolder tells why).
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
  // Connect, tried again while the server is busy (its backlog full) or refuses the
  // connection (every session in use): a moment later it may well have room. The waits
  // between tries grow from RetryFirstMs to RetryLongestMs, each drawn from its upper half
  // so that clients turned away together do not come back together; the last try starts
  // before timeoutMs has passed since the first (a try that got through the backlog waits
  // at least RetryLongestMs for the server's answer). Any other failure (not running, another
  // user's socket, no welcome in time, another protocol) ends it at once. 0 or the last
  // try's status.
  std::uint32_t ConnectRetrying(const std::string& path, TPeerRole role, const std::string& name,
                                int timeoutMs);
  static constexpr int RetryFirstMs = 5;
  static constexpr int RetryLongestMs = 1000;
  // Whether ConnectRetrying tries again after this status.
  static bool WorthRetrying(std::uint32_t status) { return status == StatusBusy || status == StatusRefused; }
  // Told of each failed try that will be tried again, before the wait.
  std::function<void(std::uint32_t status)> OnRetry;
  // Tests only: stand in for the waits between tries and the monotonic clock (ms) the
  // time-out is counted on.
  std::function<void(int ms)> SleepSeam;
  std::function<std::int64_t()> ClockSeam;

  // Connects and queues HELLO without waiting: WELCOME arrives through processIncoming()
  // (Welcomed()); 0 or the connect's status (ConnectStatusOfErrno).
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
  // The loop the client is used on: its reader and output then give their memory back
  // after the kept-buffer rule's quiet time (remote/KeptBuffer.h) while the client is
  // idle, as the server's do, timed on the loop's clock; without it they do so only at
  // their next drain.
  void SettleOn(IEventLoop& loop);
  // The memory of the reader's and the output's buffers.
  std::size_t BufferCapacity() const { return Reader.Capacity() + Output.capacity(); }

  // Tests only: stands in for connect(2) on the new socket (-1 with errno set to fail).
  std::function<int(int fd, const std::string& path)> ConnectSeam;

  // Blocking: sends and waits for that call's reply, handing other frames to the
  // callbacks meanwhile. A transport failure gives a reply with its status.
  TReplyFrame call(const TPathCall& pathCall, int timeoutMs = 60'000);
  // Blocking: the contract's text; false with Status() on a transport failure.
  bool describe(const std::string& interfaceName, std::string& text, int timeoutMs = 60'000);

 private:
  void Fail(std::uint32_t status);
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);
  bool FlushOutput();
  std::int64_t NowMs() const { return Settle.NowMs(); }
  // A buffer is kept large: looked at again after the rule's quiet time.
  void SettleLater();
  // Gives back what is quiet; whether a buffer is still kept large.
  bool SettleBuffers();

  int Fd = -1;
  std::uint32_t Failure = 0;
  std::uint32_t LastId = 0;
  TWelcomeFrame Greeting;
  bool IsWelcomed = false;
  TFrameReader Reader;
  std::string Output;
  std::size_t OutputStart = 0;
  TKeptBuffer OutputKeep;
  bool SendingClosed = false;  // the server stopped reading: only its last frames remain
  TSettleTimer Settle{[this] { return SettleBuffers(); }};
};
