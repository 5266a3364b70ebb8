// kvezo-remote [--socket PATH | --instance N] [--start] [--bridge] [--timeout S]
//              [--describe [INTERFACE]] [LINE...]
// Sends each line (from the arguments, else standard input) as one path call and prints
// its reply on one line (the forms are in Help below). Exit 0 when every line succeeded,
// 1 when one failed, 2 when the server could not be reached or the connection broke.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/DeviceLock.h"
#include "remote/AutomationClient.h"
#include "remote/ServerRegistration.h"

namespace {

// The status printed for a line that does not parse. It is made here, because such a line is never
// sent to the server.
constexpr std::uint32_t InvalidArgument = 0x80070057u;

constexpr const char* UsageLines =
    "usage: kvezo-remote [--socket PATH | --instance N] [--start] [--bridge] [--timeout S]\n"
    "                    [--describe [INTERFACE]] [LINE...]\n";

// Writes to stderr, so a script reading replies from stdout does not take the usage text for one.
// The 2 becomes the exit status.
int Usage() {
  std::fprintf(stderr, "%skvezo-remote --help says more.\n", UsageLines);
  return 2;
}

// What a script needs to read the replies without the source at hand.
int Help() {
  // The help text is itself the printf format, with UsageLines filling the leading %s; a literal
  // percent sign added to it must be doubled.
  std::printf(
      "%s"
      "Sends each LINE (without LINEs, each line of standard input) to the running program's\n"
      "automation socket as one path call, and prints one reply line for each:\n"
      "  kvezo-remote 'NAME ?'                                 a query: its value\n"
      "  kvezo-remote 'SCPI.SENSe(1).SWEep.POINts = 401'       a put: ok\n"
      "  kvezo-remote 'SCPI.ABORt()'                           a method: ok\n"
      "Reply lines:\n"
      "  VALUE                 a query's value: 401, 2.5E+07, \"MLOG\", [1,2], 1 or 0\n"
      "  node INTERFACE ...    a query that named a node, not a value\n"
      "  ok                    a put or a method that succeeded\n"
      "  ok \"NOTE\"             one that succeeded with a note in the program's language: a\n"
      "                        Touchstone save names the columns it wrote as zeros\n"
      "  error 0xHHHHHHHH \"TEXT\" [INTERFACE]\n"
      "                        a call that failed, or no connection\n"
      "  notify KIND A B       with --bridge: a notification (status, go-to-local, identity)\n"
      "A script tests a reply's first word (ok, error) or the exit status, never the whole\n"
      "line against ok.\n"
      "Options:\n"
      "  --socket PATH         the socket; else $KVEZO_AUTOMATION_SOCKET, else\n"
      "                        $XDG_RUNTIME_DIR/kvezo/Kvezo716.Application-N\n"
      "  --instance N          the program's instance N, 0 to 7 (default 0)\n"
      "  --start               start the registered program when none runs\n"
      "  --bridge              connect as the bridge program does\n"
      "  --timeout S           seconds to wait for the connection and each reply (default\n"
      "                        60); while the program is busy (too many connections at\n"
      "                        once, or all 32 sessions in use) the connection is tried\n"
      "                        again, from a few milliseconds apart to a second apart,\n"
      "                        until then; one that is not running or belongs to another\n"
      "                        user fails at once\n"
      "  --describe [INTERFACE] first print the members of INTERFACE, else of every interface\n"
      "Exit status: 0 every line succeeded, 1 a line failed, 2 no server (still busy when\n"
      "the timeout passed: the last reason is printed), a broken connection or a wrong\n"
      "option.\n",
      UsageLines);
  return 0;
}

// Decides whether the word after --describe is its operand or already the first line to send. A
// path call such as SCPI.ABORt() contains a dot and brackets and so is not taken; a bare word is,
// and a following option is left for the argument loop.
bool LooksLikeInterface(const std::string& word) {
  return !word.empty() && word.find_first_of(".()=? \"[") == std::string::npos && word.rfind("--", 0) != 0;
}

// Starts the registered program and waits up to 30 s for its socket to answer.
std::uint32_t StartRegistered(TAutomationClient& client, const std::string& path, TPeerRole role) {
  TSettingsStore store;
  TRegistrationRecord record;
  if (!ReadRegistrationRecord(store, record)) return StatusNotRunning;
  std::vector<std::string> argv{record.Program};
  // The arguments are split at blanks only; quotes have no meaning here, so one argument cannot
  // contain a space.
  std::istringstream words(record.Arguments);
  for (std::string word; words >> word;) argv.push_back(word);
  // Detached: a caller reading our output through a pipe must not wait for the program.
  if (SpawnProgram(argv, true) < 0) return StatusNotRunning;
  std::uint32_t status = StatusNotRunning;
  // 300 rounds of 100 ms make the 30 s. Only StatusNotRunning keeps the loop going: success ends
  // it, and so does any other failure, which is handed to the caller as it is.
  for (int i = 0; i < 300 && status == StatusNotRunning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = client.Connect(path, role, "kvezo-remote");
  }
  return status;
}

// Reports a connection failure on stdout in the same form as a failed line, so a script finds it
// where it reads its replies.
void PrintTransportError(std::uint32_t status, const std::string& socketPath) {
  std::printf("%s\n", FormatPathError(status, ConnectFailureText(status, socketPath), "").c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath;
  int instance = 0;
  bool start = false;
  bool bridge = false;
  bool describe = false;
  std::string describeInterface;
  int timeoutMs = 60'000;
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following word as the option's operand. It advances the loop's own i, so that word
    // is not looked at again as an option or a line; at the end of the arguments it returns false
    // and the option is refused.
    auto next = [&](std::string& value) {
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    std::string value;
    if (arg == "--help" || arg == "-h") {
      return Help();
    } else if (arg == "--socket") {
      if (!next(socketPath)) return Usage();
    } else if (arg == "--instance") {
      if (!next(value)) return Usage();
      instance = std::atoi(value.c_str());
      if (instance < 0 || instance > 7) return Usage();
    } else if (arg == "--start") {
      start = true;
    } else if (arg == "--bridge") {
      bridge = true;
    } else if (arg == "--timeout") {
      if (!next(value)) return Usage();
      const double seconds = std::atof(value.c_str());
      // Written as a negation so that NaN is refused together with zero, negative numbers and text
      // that atof reads as 0.
      if (!(seconds > 0)) return Usage();
      // The cap of one day, 86,400,000 ms, is applied while the value is still a double, so the
      // cast always fits an int; 2.5 gives 2500.
      timeoutMs = static_cast<int>(std::min(seconds * 1000.0, 24.0 * 3600 * 1000));
    } else if (arg == "--describe") {
      describe = true;
      if (i + 1 < argc && LooksLikeInterface(argv[i + 1])) describeInterface = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      // Reached only after the known options. Just a double dash marks an option here: a word with
      // a single dash, other than -h, is kept as a line to send.
      return Usage();
    } else {
      lines.push_back(arg);
    }
  }
  // An explicit --socket wins; the instance number matters only when no path was given.
  if (socketPath.empty()) socketPath = AutomationClientSocketPath(instance);
  if (socketPath.empty()) {
    std::string problem;
    // Called only for its explanation of why there is no folder; the text goes into the error
    // line.
    DeviceLockFolder(&problem);
    std::printf("%s\n", FormatPathError(StatusNotRunning, "No private folder for the automation socket: " + problem, "").c_str());
    return 2;
  }
  const TPeerRole role = bridge ? TPeerRole::Bridge : TPeerRole::Client;

  TAutomationClient client;
  std::uint32_t status = client.ConnectRetrying(socketPath, role, "kvezo-remote", timeoutMs);
  // Only a program that is not running is started. Any other failure is reported as it stands, so
  // --start does not launch a second program beside one that is there but did not accept the
  // connection.
  if (status == StatusNotRunning && start) status = StartRegistered(client, socketPath, role);
  if (status != 0) {
    PrintTransportError(status, socketPath);
    return 2;
  }
  client.OnNotify = [](const TNotifyFrame& note) {
    const char* kind = note.Kind == TNotifyKind::Status      ? "status"
                       : note.Kind == TNotifyKind::GoToLocal ? "go-to-local"
                                                             : "identity";
    // Flushed below at once, since stdout is buffered when it is a pipe and the reader would
    // otherwise see the notification late.
    std::printf("notify %s %d %d\n", kind, note.A, note.B);
    std::fflush(stdout);
  };

  bool failed = false;
  if (describe) {
    std::string text;
    if (!client.describe(describeInterface, text, timeoutMs)) {
      PrintTransportError(client.Status(), socketPath);
      return 2;
    }
    std::printf("%s", text.c_str());
    // Ends the description with a line break when it lacks one, so the first reply starts on its
    // own line; an empty description prints nothing.
    if (!text.empty() && text.back() != '\n') std::printf("\n");
  }
  // Returns false only when the connection is lost, which ends the program with 2. A line that
  // does not parse or that the server refuses sets failed and returns true, so the lines after it
  // are still sent.
  auto runLine = [&](const std::string& line) {
    // Blank lines are skipped and get no reply line. The \r covers input with CRLF line ends,
    // where getline leaves it in place.
    if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
    TPathCall call;
    std::string error;
    if (!ParsePathCall(line, call, error)) {
      std::printf("%s\n", FormatPathError(InvalidArgument, error, "").c_str());
      failed = true;
      return true;
    }
    const TReplyFrame reply = client.call(call, timeoutMs);
    // Tested before the reply is printed: once the connection is gone, the transport error takes
    // the place of the reply.
    if (!client.Connected()) {
      PrintTransportError(client.Status(), socketPath);
      return false;
    }
    std::printf("%s\n", FormatReplyText(reply, call.Kind).c_str());
    // A caller that writes one line and waits for its reply through a pipe would hang if the reply
    // stayed in the buffer.
    std::fflush(stdout);
    if (reply.Status != 0) failed = true;
    return true;
  };
  // Lines from the arguments replace standard input. With --describe alone the input is not read,
  // so the command ends after the description; adding --bridge makes it read on.
  if (!lines.empty()) {
    for (const std::string& line : lines)
      if (!runLine(line)) return 2;
  } else if (!describe || bridge) {
    for (std::string line; std::getline(std::cin, line);)
      if (!runLine(line)) return 2;
  }
  return failed ? 1 : 0;
}
