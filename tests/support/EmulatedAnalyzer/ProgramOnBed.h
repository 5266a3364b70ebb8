#pragma once
// The built program (KVEZO_PROGRAM), not in demo mode, started on the emulated bus: its own
// settings, configuration (an instrument configuration whose firmware folder holds the
// images made here), runtime and data folders, offscreen; asked over its automation socket.
// For the suites and benchmarks that define KVEZO_PROGRAM.

#include <poll.h>

#include <complex>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "remote/AutomationClient.h"
#include "remote/AutomationServer.h"
#include "remote/PathText.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/EmulatedAnalyzer/UsbBed.h"
#include "tests/support/EmulatedAnalyzer/ProgramFolders.h"
#include "tests/support/TempDir.h"

// The program on the bed in folders of its own.
class TProgramOnBed {
 public:
  // `row` is the configured model row; `prefix` runs before the program (taskset...).
  // `runtime` puts its runtime folder (the device-number locks, the automation socket)
  // where another instance has its own.
  explicit TProgramOnBed(int row, std::vector<std::string> prefix = {}, std::string runtime = "") {
    std::map<std::string, std::string> environment = LayOutProgramFolders(Dir.Path("run"), row, true);
    Runtime = runtime.empty() ? Dir.Path("run/runtime") : runtime;
    environment["XDG_RUNTIME_DIR"] = Runtime;
    Trace = Dir.Path("trace.txt");
    environment["KVEZO_STARTUP_TRACE"] = Trace;
    std::string program = KVEZO_PROGRAM;
    std::vector<std::string> arguments;
    if (!prefix.empty()) {
      program = prefix.front();
      arguments.assign(prefix.begin() + 1, prefix.end());
      arguments.push_back(KVEZO_PROGRAM);
    }
    Child = std::make_unique<TChildProgram>(program, arguments, environment, Dir.Path("output.txt"));
  }

  ~TProgramOnBed() {
    Client.Close();
    if (Child && Child->Running()) {
      Child->Signal(SIGTERM);
      Child->Wait(std::chrono::seconds(60));
    }
  }

  bool Started() const { return Child && Child->Started(); }
  std::string Output() const { return ReadBytes(Dir.Path("output.txt")); }
  std::vector<TTraceLine> TraceLines() const { return ReadTraceFile(Trace); }
  bool WaitForTrace(const std::string& text, std::chrono::milliseconds patience = std::chrono::seconds(120)) {
    return WaitForTraceLine(*Child, Trace, text, patience).has_value();
  }
  TChildProgram& Process() { return *Child; }
  // Reads the program's output until it holds `text`; false when the program ends first or
  // nothing of it moved for the patience.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds patience = std::chrono::seconds(120)) {
    const auto holds = [&] { return Output().find(text) != std::string::npos; };
    Child->WaitWhileItWorks([&] { return !Child->Running() || holds(); }, patience);
    return holds();
  }
  // How many lines of the trace say exactly `text`.
  int TraceCount(const std::string& text) const {
    const std::vector<TTraceLine> lines = TraceLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const TTraceLine& l) { return l.Text == text; }));
  }
  // Reads the trace until `text` has appeared `count` times; false when the program ends
  // first or nothing of it moved for the patience.
  bool WaitForTraceCount(const std::string& text, int count,
                         std::chrono::milliseconds patience = std::chrono::seconds(120)) {
    const auto holds = [&] { return TraceCount(text) >= count; };
    Child->WaitWhileItWorks([&] { return !Child->Running() || holds(); }, patience, {Trace});
    return holds();
  }

  // The server keeps its socket in a folder of its own within the runtime folder.
  std::string SocketPath(int instance = 0) const {
    return Runtime + "/kvezo/" + AutomationSocketName(instance);
  }

  // Connects once the program's socket is there; false when the program ends first or
  // nothing of it moved for the patience.
  bool Connect(int instance = 0, std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    const std::string socket = SocketPath(instance);
    bool connected = false;
    Child->WaitWhileItWorks(
        [&] {
          connected = std::filesystem::exists(socket) &&
                      Client.Connect(socket, TPeerRole::Client, "instrument suite") == 0;
          return connected || !Child->Running();
        },
        patience, {}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    return connected;
  }

  // A path call in its text form; the reply's value, or the error as the client shows it.
  // The reply is waited for while the program works: the call fails with no answer once
  // nothing of the program moved for `patienceMs`, and the connection is closed then (a
  // late reply would be out of step).
  TReplyFrame Call(const std::string& text, int patienceMs = 120'000) {
    TPathCall call;
    std::string error;
    TReplyFrame result;
    if (!ParsePathCall(text, call, error)) {
      result.Status = 1;
      result.Message = "bad path text: " + error;
      return result;
    }
    const std::uint32_t id = Client.send(call);
    if (id == 0) {
      result.Status = Client.Status() ? Client.Status() : StatusConnectionLost;
      return result;
    }
    bool got = false;
    auto previous = Client.OnReply;
    Client.OnReply = [&](TReplyFrame& reply) {
      if (reply.Id == id && !got) {
        result = std::move(reply);
        got = true;
      } else if (previous) {
        previous(reply);
      }
    };
    bool lost = false;
    Child->WaitWhileItWorks(
        [&] {
          lost = !Client.processIncoming();
          return got || lost;
        },
        std::chrono::milliseconds(patienceMs), {},
        [&] {
          pollfd p{Client.fd(), static_cast<short>(POLLIN | (Client.HasPendingOutput() ? POLLOUT : 0)), 0};
          ::poll(&p, 1, 5);
        });
    Client.OnReply = previous;
    if (!got) {
      result = TReplyFrame{};
      result.Id = id;
      result.Status = lost ? (Client.Status() ? Client.Status() : StatusConnectionLost) : StatusNoAnswer;
      Client.Close();
    }
    return result;
  }

  TTempDir Dir;
  std::string Runtime;
  std::string Trace;
  std::unique_ptr<TChildProgram> Child;
  TAutomationClient Client;
};

// The points the box has answered so far.
inline std::uint64_t BoxPoints(TEmulatedAnalyzer& box) {
  std::uint64_t points = 0;
  box.WithCore([&](TAnalyzerCore& core) { points = core.PointsAnswered(); });
  return points;
}
