/*
 * Carries automation calls over a non-blocking local stream socket. Start connects and queues the
 * hello; later frames are appended to Output, and FlushOutput writes as much as the socket takes.
 * processIncoming flushes first, then reads into Reader and hands each complete frame to its
 * callback, accepting nothing but the welcome until that has come. Connect, call and describe
 * block by running processIncoming inside WaitFor. Fail keeps the first failure status and closes
 * the socket; that status stays readable until the next Start.
 */
#include "remote/AutomationClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include "remote/AutomationServer.h"
#include "remote/LocalSocket.h"

namespace {

std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::uint32_t ConnectStatusOfErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return StatusOtherUser;
    case EAGAIN:
      return StatusBusy;
    default:
      // ENOENT, ECONNREFUSED (a socket file nobody listens on), a path that is no socket.
      return StatusNotRunning;
  }
}

std::string ConnectFailureText(std::uint32_t status, const std::string& socketPath) {
  const std::string at = " (" + socketPath + ")";
  switch (status) {
    case StatusNotRunning: return "The automation server is not running" + at + ".";
    case StatusOtherUser: return "The automation socket belongs to another user" + at + ".";
    case StatusBusy: return "The automation server is busy; try again later" + at + ".";
    case StatusRefused: return "The automation server refused the connection" + at + ".";
    case StatusNoAnswer: return "The automation server did not answer within the timeout" + at + ".";
    case StatusProtocolError: return "The automation server answered in another protocol" + at + ".";
    default: return "The connection to the automation server was lost" + at + ".";
  }
}

std::string AutomationClientSocketPath(int instance) {
  const char* path = std::getenv("KVEZO_AUTOMATION_SOCKET");
  // A variable set to the empty string counts as unset. A path given this way is used as it
  // stands, so the instance number plays no part in it.
  if (path && path[0] != '\0') return path;
  const std::string folder = AutomationRuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + AutomationSocketName(instance);
}

std::string FormatReplyText(const TReplyFrame& reply, TMemberKind kind) {
  if (reply.Status != 0) return FormatPathError(reply.Status, reply.Message, reply.Interface);
  // Tested before the member kind, so a reply naming an interface prints as a node whatever was
  // asked: interface Foo with indexes worded 1 and 2 gives "node Foo 1 2".
  if (!reply.Interface.empty()) {
    std::string out = "node " + reply.Interface;
    if (reply.Value.kind() == Variant::Kind::VariantArray)
      for (const Variant& index : reply.Value.asVariants()) out += ' ' + VariantToText(index);
    return out;
  }
  if (kind != TMemberKind::Get) return FormatPathDone(reply.Message);
  return FormatPathValue(reply.Value);
}

long SpawnProgram(const std::vector<std::string>& argv, bool detached) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  // These pointers borrow the strings of argv; execv takes non-const pointers but does not write
  // through them.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Everything the child needs is made before fork: only async-signal-safe calls after.
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // This must come before the closing of descriptors from 3 up, which also closes the extra
    // /dev/null descriptor. If the open fails, the child keeps the caller's standard streams.
    if (detached) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
    }
    // One call where the kernel has it: a container's descriptor limit can be a million.
    if (::close_range(3, ~0U, 0) != 0) {
      // sysconf gives -1 when there is no fixed limit; 1024 is then used as the bound.
      const long top = ::sysconf(_SC_OPEN_MAX);
      for (long fd = 3; fd < (top > 0 ? top : 1024); ++fd) ::close(static_cast<int>(fd));
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // A pid means only that the fork worked: a program that cannot be executed shows up as exit
  // status 127. Detached or not, it stays a direct child, and nothing here waits for it.
  return pid;
}

TAutomationClient::~TAutomationClient() {
  Close();
  Settle.Stop();
}

void TAutomationClient::SettleOn(IEventLoop& loop) {
  Settle.On(loop);
  Reader.SetClock(loop.clock());
}

void TAutomationClient::SettleLater() {
  if (Reader.KeepsLarge() || Output.capacity() > KeptBufferSmall) Settle.Arm();
}

bool TAutomationClient::SettleBuffers() {
  Reader.Settle();
  // Only a fully sent buffer may be given back; unsent bytes would be lost with it.
  if (OutputStart == Output.size() && OutputKeep.Quiet(Output.capacity(), NowMs())) {
    // clear() would keep the capacity; swapping with an empty temporary frees it.
    std::string().swap(Output);
    OutputStart = 0;
    OutputKeep.Released();
  }
  // Traffic went on meanwhile: looked at again after another quiet time.
  return Reader.KeepsLarge() || Output.capacity() > KeptBufferSmall;
}

// May be called repeatedly. Unsent output is dropped, while Failure and LastId stay, so the reason
// remains readable and ids go on counting across connections.
void TAutomationClient::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Output.clear();
  OutputStart = 0;
  SendingClosed = false;
}

void TAutomationClient::Fail(std::uint32_t status) {
  // The first reason wins: when processIncoming has failed with StatusProtocolError, the later
  // Fail in call() changes nothing.
  if (Failure == 0) Failure = status;
  Close();
}

std::uint32_t TAutomationClient::Connect(const std::string& path, TPeerRole role,
                                         const std::string& name, int timeoutMs) {
  if (Start(path, role, name) != 0) return Failure;
  if (!WaitFor([this] { return IsWelcomed; }, timeoutMs)) {
    // Still connected: the server took the connection but never welcomed it.
    if (Failure == 0) Failure = StatusNoAnswer;
    Close();
    return Failure;
  }
  return 0;
}

std::uint32_t TAutomationClient::ConnectRetrying(const std::string& path, TPeerRole role,
                                                 const std::string& name, int timeoutMs) {
  const auto now = [this] { return ClockSeam ? ClockSeam() : SteadyNowMs(); };
  const std::int64_t deadline = now() + timeoutMs;
  // Seeded apart in each process: scripts started together spread their tries.
  std::minstd_rand spread(static_cast<unsigned>(SteadyNowMs()) ^ static_cast<unsigned>(::getpid()));
  int wait = RetryFirstMs;
  for (;;) {
    // A try that got through the backlog hears the server's answer even at the deadline:
    // a refusal or a welcome comes within moments.
    const std::int64_t left = std::max<std::int64_t>(deadline - now(), RetryLongestMs);
    const std::uint32_t status = Connect(path, role, name, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    if (status == 0 || !WorthRetrying(status)) return status;
    // Measured again because the try itself took time.
    const std::int64_t remaining = deadline - now();
    if (remaining <= 0) return status;
    if (OnRetry) OnRetry(status);
    // Draws from the upper half of wait, both ends included: 5 gives 2 + (0..3), so 2 to 5 ms;
    // 1000 gives 500 to 1000 ms. The waits double as 5, 10, 20 up to 640, then stay at 1000.
    const int drawn = wait / 2 + static_cast<int>(spread() % static_cast<unsigned>(wait - wait / 2 + 1));
    // With 3 ms remaining and 8 drawn it sleeps 3, and one more try follows.
    const int pause = static_cast<int>(std::min<std::int64_t>(drawn, remaining));
    if (SleepSeam)
      SleepSeam(pause);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    wait = std::min(wait * 2, RetryLongestMs);
  }
}

std::uint32_t TAutomationClient::Start(const std::string& path, TPeerRole role,
                                       const std::string& name) {
  Close();
  Failure = 0;
  IsWelcomed = false;
  Reader = TFrameReader();
  // The fresh reader has no clock yet, so one set earlier by SettleOn is handed on again.
  Reader.SetClock(Settle.Clock());
  if (!LocalSocketFits(path)) return Failure = StatusNotRunning;
  // Non-blocking from the start: a blocking local connect waits, past any timeout, for as
  // long as the server's backlog stays full; this one fails at once with EAGAIN (busy).
  Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Fd < 0) return Failure = StatusNotRunning;
  int connected;
  do {
    connected = ConnectSeam ? ConnectSeam(Fd, path) : ConnectLocalSocket(Fd, path);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) {
    // Saved first, because the close() inside Close may overwrite errno.
    const int error = errno;
    Close();
    return Failure = ConnectStatusOfErrno(error);
  }
  AppendFrame(Output, THelloFrame{AutomationProtocolVersion, role, name});
  FlushOutput();
  // Still 0 unless writing the hello failed; bytes the socket did not take yet are no failure.
  return Failure;
}

bool TAutomationClient::FlushOutput() {
  // Frames queued after the server stopped reading are discarded, so their replies never come; a
  // waiting caller is released by the end of the stream or its timeout.
  if (SendingClosed) {
    Output.clear();
    OutputStart = 0;
  }
  OutputKeep.Holding(Output.size());
  while (Fd >= 0 && OutputStart < Output.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // could end the process. After a partial write only OutputStart moves: 60 of 100 bytes taken
    // leaves 40 to send from offset 60.
    const ssize_t n =
        ::send(Fd, Output.data() + OutputStart, Output.size() - OutputStart, MSG_NOSIGNAL);
    if (n > 0) {
      OutputStart += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The connection is fine but bytes are left over; HasPendingOutput() tells the caller to
      // watch for writability.
      return true;
    } else if (IsWelcomed) {
      // A server that closes a session says why in its last frame: what it sent is still
      // read, and the end of the stream ends the connection.
      SendingClosed = true;
      Output.clear();
      OutputStart = 0;
      return true;
    } else {
      Fail(StatusRefused);
      return false;
    }
  }
  if (OutputStart == Output.size()) {
    if (OutputKeep.Drained(Output.capacity(), NowMs())) {
      std::string().swap(Output);
      OutputKeep.Released();
    } else {
      Output.clear();
      SettleLater();
    }
    OutputStart = 0;
  }
  return Fd >= 0;
}

std::uint32_t TAutomationClient::send(const TPathCall& pathCall) {
  if (Fd < 0) return 0;
  const std::uint32_t id = ++LastId;
  AppendFrame(Output, TCallFrame{id, pathCall});
  FlushOutput();
  // The id is returned even when the flush ended the connection; Status() and the next
  // processIncoming() show that.
  return id;
}

std::uint32_t TAutomationClient::sendDescribe(const std::string& interfaceName) {
  if (Fd < 0) return 0;
  AppendFrame(Output, TDescribeFrame{interfaceName});
  FlushOutput();
  // The describe frame carries no id, so this number only says that the request was queued.
  return ++LastId;
}

bool TAutomationClient::processIncoming() {
  if (!FlushOutput()) return false;
  char buffer[65536];
  bool peerClosed = false;
  for (;;) {
    const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      Reader.Append(buffer, static_cast<std::size_t>(n));
      // Bounds the memory a fast sender can fill, overshooting by less than one 64 KiB read. The
      // rest stays in the socket for the next call, which is also when a close behind it is
      // noticed.
      if (Reader.Buffered() > MaxFrameBytes + 4) break;  // hand out what is complete first
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Frames that arrived complete before the close are still handed out.
    peerClosed = true;
    break;
  }
  TFrame frame;
  for (;;) {
    const auto result = Reader.Next(frame);
    if (result == TFrameReader::TResult::NeedMore) {
      SettleLater();
      if (!peerClosed) return true;
      // A server that closes before its welcome turned this client away.
      Fail(IsWelcomed ? StatusConnectionLost : StatusRefused);
      return false;
    }
    if (result == TFrameReader::TResult::Malformed) {
      Fail(StatusProtocolError);
      return false;
    }
    if (auto* welcome = std::get_if<TWelcomeFrame>(&frame)) {
      // A second welcome is as much a protocol error as one with another version.
      if (IsWelcomed || welcome->Version != AutomationProtocolVersion) {
        Fail(StatusProtocolError);
        return false;
      }
      Greeting = *welcome;
      IsWelcomed = true;
    } else if (!IsWelcomed) {
      Fail(StatusProtocolError);
      return false;
    } else if (auto* reply = std::get_if<TReplyFrame>(&frame)) {
      if (OnReply) OnReply(*reply);
    } else if (auto* note = std::get_if<TNotifyFrame>(&frame)) {
      if (OnNotify) OnNotify(*note);
    } else if (auto* text = std::get_if<TContractFrame>(&frame)) {
      if (OnContract) OnContract(*text);
    } else {
      Fail(StatusProtocolError);
      return false;
    }
    // A callback may have closed the connection.
    if (Fd < 0) return false;
  }
}

bool TAutomationClient::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = SteadyNowMs() + timeoutMs;
  for (;;) {
    // A reply may arrive just ahead of the close, so the condition decides even though the
    // connection is gone.
    if (!processIncoming()) return done();
    if (done()) return true;
    const std::int64_t left = deadline - SteadyNowMs();
    if (left <= 0) return false;
    // Writability is watched only while output is pending; an idle socket is nearly always
    // writable and the loop would spin. The poll result is not needed, as the next
    // processIncoming() finds out what happened.
    pollfd p{Fd, static_cast<short>(POLLIN | (HasPendingOutput() ? POLLOUT : 0)), 0};
    ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
  }
}

TReplyFrame TAutomationClient::call(const TPathCall& pathCall, int timeoutMs) {
  TReplyFrame result;
  // The answer when nothing can be sent: the status that ended the connection, or
  // StatusConnectionLost if none was recorded.
  result.Status = Failure ? Failure : StatusConnectionLost;
  const std::uint32_t id = send(pathCall);
  if (id == 0) return result;
  bool got = false;
  auto previous = OnReply;
  // Stands in for the user's handler during the wait. Replies to other outstanding calls are
  // passed on to that handler, so they are not lost.
  OnReply = [&](TReplyFrame& reply) {
    if (reply.Id == id && !got) {
      result = std::move(reply);
      got = true;
    } else if (previous) {
      previous(reply);
    }
  };
  const bool done = WaitFor([&got] { return got; }, timeoutMs);
  OnReply = previous;
  if (!done) {
    // The reply would come late and out of step: this connection is no longer usable. A
    // connection still open timed out; only a closed one was lost.
    Fail(Fd >= 0 ? StatusNoAnswer : StatusConnectionLost);
    result = TReplyFrame{};
    result.Status = Failure;
    result.Id = id;
  }
  return result;
}

bool TAutomationClient::describe(const std::string& interfaceName, std::string& text,
                                 int timeoutMs) {
  if (sendDescribe(interfaceName) == 0) return false;
  bool got = false;
  auto previous = OnContract;
  OnContract = [&](const TContractFrame& frame) {
    // No id is compared: the first contract to arrive is taken, and later ones go to the previous
    // handler. On failure text is left untouched.
    if (got) {
      if (previous) previous(frame);
      return;
    }
    text = frame.Text;
    got = true;
  };
  const bool done = WaitFor([&got] { return got; }, timeoutMs);
  OnContract = previous;
  // Closes the connection on a timeout too, so that a late contract cannot be taken for the answer
  // to a later describe.
  if (!done) Fail(Failure ? Failure : Fd >= 0 ? StatusNoAnswer : StatusConnectionLost);
  return done;
}
