// A stand-in for the main program's automation server, for the bridge program's tests: the
// real socket and codec on a poll loop, with scripted answers behind them. It claims
// instance 0 in $FAKE_SERVER_FOLDER, listens, and logs to $FAKE_SERVER_LOG, one line each:
//   listening PATH            once the socket listens
//   hello ROLE NAME           a session opened
//   call PATH                 a call arrived (node names and member, no indexes)
//   path PATHCALL             the same call whole, in its path form
//   done PATH                 its reply went out
//   closed                    a session closed
// The test steers it through the local socket $FAKE_SERVER_CONTROL, one line per command:
//   value PATH VALUE   gets of PATH (node names and member, no indexes) answer VALUE (path form)
//   code PATH CODE     calls of PATH fail with the server's CODE
//   hold PATH          calls of PATH wait until "release"
//   release            lets the held call answer
//   notify status A B  a status notification to the bridge session
//   notify local       a go-to-local notification
//   notify identity    the identification changed
//   drop               the link drops as when the program dies: the socket removed, and
//                      the process gone at once, every session cut with no answer (a held
//                      call's answer included)
//   quit               ends the program

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/OwnStack.h"
#include "platform/base/PollEventLoop.h"
#include "remote/AutomationServer.h"
#include "remote/PathText.h"
#include "tests/support/ListeningSocket.h"

namespace {

FILE* FakeServerLog = nullptr;

void FakeServerNote(const std::string& line) {
  if (!FakeServerLog) return;
  std::fprintf(FakeServerLog, "%s\n", line.c_str());
  std::fflush(FakeServerLog);
}

std::string LooseKey(const TPathCall& call) {
  std::string key;
  for (const TPathStep& step : call.Steps) key += step.Name + ".";
  return key + call.Member;
}

class TScriptedHandler final : public IAutomationHandler {
 public:
  explicit TScriptedHandler(IEventLoop& loop) : Loop(loop) {}

  int OpenSession(TPeerRole role, std::int64_t, const std::string& name) override {
    FakeServerNote(std::string("hello ") + (role == TPeerRole::Bridge ? "bridge " : "script ") + name);
    return ++LastSession;
  }
  void CloseSession(int) override { FakeServerNote("closed"); }
  bool MayWait(const TPathCall& call) override { return LooseKey(call) == Hold; }
  TReplyFrame Call(int, const TPathCall& call) override {
    const std::string key = LooseKey(call);
    FakeServerNote("call " + key);
    FakeServerNote("path " + FormatPathCall(call));
    if (key == Hold) {
      Released = false;
      ParkUntil(Loop, [this] { return Released; }, NoTimeout);
    }
    TReplyFrame reply;
    if (auto code = Codes.find(key); code != Codes.end()) {
      reply.Status = 0x80040000u | (0x200u + static_cast<std::uint32_t>(code->second));
      reply.Message = "scripted failure";
    } else if (auto value = Values.find(key); value != Values.end() && call.Kind == TMemberKind::Get) {
      reply.Value = value->second;
    }
    FakeServerNote("done " + key);
    return reply;
  }
  std::string Describe(const std::string&) override { return {}; }

  IEventLoop& Loop;
  int LastSession = 0;
  std::map<std::string, Variant> Values;
  std::map<std::string, int> Codes;
  std::string Hold;
  bool Released = true;
};

std::string FakeServerEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  FakeServerLog = std::fopen(FakeServerEnv("FAKE_SERVER_LOG").c_str(), "a");
  std::unique_ptr<IEventLoop> loop = MakePollEventLoop();
  TScriptedHandler handler(*loop);
  TAutomationServer server(*loop, handler);
  server.BridgeCheck = [](std::int64_t) { return true; };
  if (!server.Claim(FakeServerEnv("FAKE_SERVER_FOLDER")) || !server.Listen()) {
    FakeServerNote("cannot listen: " + server.Error());
    return 1;
  }
  const int control = ListenAtPath(FakeServerEnv("FAKE_SERVER_CONTROL"), 4);
  if (control < 0) return 1;

  std::map<int, std::string> controlText;
  // An orderly stop would answer a held call first (a server that ends answers what waits);
  // a dropped link answers nothing.
  bool dropping = false;
  const auto command = [&](const std::string& line) {
    std::istringstream in(line);
    std::string verb, path;
    in >> verb;
    if (verb == "value") {
      in >> path;
      std::string text;
      std::getline(in >> std::ws, text);
      Variant value;
      if (ParsePathValue(text, value)) handler.Values[path] = value;
    } else if (verb == "code") {
      int code = 0;
      in >> path >> code;
      handler.Codes[path] = code;
    } else if (verb == "hold") {
      in >> handler.Hold;
    } else if (verb == "release") {
      handler.Hold.clear();
      handler.Released = true;
    } else if (verb == "notify") {
      std::string kind;
      std::int32_t a = 0, b = 0;
      in >> kind >> a >> b;
      const TNotifyKind what = kind == "local"      ? TNotifyKind::GoToLocal
                               : kind == "identity" ? TNotifyKind::Identity
                                                    : TNotifyKind::Status;
      server.notify(server.bridgeSession(), what, a, b);
    } else if (verb == "drop") {
      dropping = true;
    } else if (verb == "quit") {
      loop->requestShutdown();
    }
  };
  loop->watchDescriptor(control, TWatchMode::Read, [&] {
    const int fd = ::accept4(control, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    controlText[fd];
    auto watch = std::make_shared<TWatchId>(0);
    *watch = loop->watchDescriptor(fd, TWatchMode::Read, [&, fd, watch] {
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        loop->unwatchDescriptor(*watch);
        ::close(fd);
        controlText.erase(fd);
        return;
      }
      std::string& text = controlText[fd];
      text.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = text.find('\n')) != std::string::npos;) {
        const std::string line = text.substr(0, end);
        text.erase(0, end + 1);
        command(line);
        // Acknowledged line by line, so the test knows it took effect.
        (void)!::write(fd, "ok\n", 3);
        if (dropping) {
          ::unlink(server.socketPath().c_str());
          FakeServerNote("dropped");
          ::_exit(0);
        }
      }
    });
  });
  FakeServerNote("listening " + server.socketPath());
  loop->run();
  server.Stop();
  return 0;
}
