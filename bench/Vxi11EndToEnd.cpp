// The VXI-11 bridge end to end, as a controller on the same machine sees it: the built
// Kvezo in demo mode offscreen, with VXI-11 switched on in its data root, starts its own
// KvezoGpib, and libtirpc's stock client (as tests/support/Vxi11TirpcClient.h uses it)
// finds the bridge through an rpcbind of this program's own. Everything runs in private
// network, mount and PID namespaces (the program re-executes itself under unshare), so the
// machine's rpcbind and ports are never touched and nothing outlives the bench.
//
// Channel 1 is set to 10001 points, swept once and held, its data format REAL. A round is
// 50 queries; each figure is the median of the rounds after the first (the statistic
// "median_after_first"):
//   BM_RealBlockRead     CALC1:DATA:FDAT? written and its 160 KB block read back, per
//                        query, by the stock client (a fresh buffer for every reply);
//                        client_ms, bridge_ms and program_ms are the CPU time this client,
//                        the bridge and the main program spent per query (all their
//                        threads), client_faults, bridge_faults and program_faults their
//                        minor page faults per query
//   BM_RealBlockReadReused  the same, the client decoding every reply into one buffer it
//                        keeps, so its own share shows what the other two cost
//   BM_IdnOverTwoNull    *IDN? written and read back, per query; idn_over_two_null is its
//                        time over that of two bare RPC NULL calls made alternately with it
//
//   build-rel/bench/vxi11_e2e_bench [--rounds=N] [--kvezo=PATH] [benchmark flags]
// Needs root (for the namespaces), rpcbind and unshare.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <rpc/pmap_clnt.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/Vxi11TirpcClient.h"

namespace {

constexpr int QueriesPerRound = 50;
constexpr int DefaultRounds = 11;
constexpr const char* InsideVariable = "KVEZO_E2E_BENCH_INSIDE";
constexpr std::size_t RealBlockBytes = 8 + 10001 * 2 * 8;

struct TSetup {
  std::string Program = KVEZO_PROGRAM;
  int Rounds = DefaultRounds;
  std::uint16_t Port = 0;
  pid_t Kvezo = 0;
  pid_t Bridge = 0;
};
TSetup Setup;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The median of the rounds after the first: the first round warms caches and connections.
double MedianAfterFirst(const std::vector<double>& values) {
  std::vector<double> kept(values.begin() + (values.size() > 1 ? 1 : 0), values.end());
  if (kept.empty()) return 0;
  std::sort(kept.begin(), kept.end());
  const std::size_t mid = kept.size() / 2;
  return kept.size() % 2 != 0 ? kept[mid] : (kept[mid - 1] + kept[mid]) / 2;
}

// A process's minor page faults so far, all its threads together (/proc/<pid>/stat).
std::int64_t MinorFaults(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  long long faults = 0;
  // After the name: state, ppid, pgrp, session, tty_nr, tpgid, flags, minflt.
  if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %lld", &faults) != 1) return 0;
  return faults;
}

// Nanoseconds a process spent on a CPU, all its threads together.
std::int64_t ProcessCpuNs(pid_t pid) {
  std::int64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    std::int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// The child of `parent` whose command name is `name`, or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return 0;
  while (dirent* entry = ::readdir(proc.get())) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && text.compare(open + 1, close - open - 1, name) == 0) return pid;
  }
  return 0;
}

// The tcp port rpcbind on the loopback maps `program` to, or 0.
std::uint16_t MappedPort(u_long program) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(111);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::pmap_getport(&addr, program, 1, IPPROTO_TCP);
}

template <class F>
bool WaitFor(F condition, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int Run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copy = command;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SplitArguments(int argc, char** argv) {
  std::vector<std::string> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--rounds=", 0) == 0) {
      Setup.Rounds = std::max(2, std::atoi(a.c_str() + 9));
    } else if (a.rfind("--kvezo=", 0) == 0) {
      Setup.Program = a.substr(8);
    } else {
      rest.push_back(a);
    }
  }
  return rest;
}

// Channel 1 at 10001 points, swept once by a bus trigger and then waiting for the next,
// its data format REAL: the block read back stays the same and the program idles.
bool PrepareChannel() {
  vxi11_tirpc::Controller c("127.0.0.1", Setup.Port);
  const int lid = c.CreateLink().Lid;
  if (c.Write(lid, "SENS1:SWE:POIN 10001;:TRIG:SOUR BUS;:FORM:DATA REAL;:FORM:BORD NORM\n").Error != 0) return false;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // A trigger that comes while the channel still sweeps is ignored with -211.
    if (c.Write(lid, "TRIG:SING;*OPC?\n").Error != 0) return false;
    const std::string done = c.Read(lid, 1 << 20, 120'000).Data;
    if (c.Write(lid, "SYST:ERR?\n").Error != 0) return false;
    const std::string error = c.Read(lid).Data;
    if (error.rfind("-211", 0) != 0) return done.rfind("1", 0) == 0 && error.rfind("0,", 0) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The whole REAL block of 10001 complex points: "#6160016" and the data.
bool IsRealBlock(std::string_view data) {
  return data.size() >= RealBlockBytes && data.compare(0, 8, "#6160016") == 0;
}

// The processor time and minor faults of client, bridge and program over one round.
class TRoundCost {
 public:
  TRoundCost() : Pids{::getpid(), Setup.Bridge, Setup.Kvezo} {
    for (std::size_t i = 0; i < Pids.size(); ++i) {
      Cpu[i] = ProcessCpuNs(Pids[i]);
      Faults[i] = MinorFaults(Pids[i]);
    }
  }
  void Report(benchmark::State& state) const {
    static const char* const names[] = {"client", "bridge", "program"};
    for (std::size_t i = 0; i < Pids.size(); ++i) {
      state.counters[std::string(names[i]) + "_ms"] =
          static_cast<double>(ProcessCpuNs(Pids[i]) - Cpu[i]) / 1e6 / QueriesPerRound;
      state.counters[std::string(names[i]) + "_faults"] =
          static_cast<double>(MinorFaults(Pids[i]) - Faults[i]) / QueriesPerRound;
    }
  }

 private:
  std::array<pid_t, 3> Pids;
  std::array<std::int64_t, 3> Cpu{};
  std::array<std::int64_t, 3> Faults{};
};

void BM_RealBlockRead(benchmark::State& state) {
  vxi11_tirpc::Controller c("127.0.0.1", Setup.Port);
  const int lid = c.CreateLink().Lid;
  for (auto _ : state) {
    const TRoundCost cost;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < QueriesPerRound; ++i) {
      if (c.Write(lid, "CALC1:DATA:FDAT?\n").Error != 0 || !IsRealBlock(c.Read(lid).Data)) {
        state.SkipWithError("the FDAT query failed");
        return;
      }
    }
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start) / QueriesPerRound);
    cost.Report(state);
  }
}

// device_read's results decoded into a buffer the caller keeps: given a buffer, xdr_bytes
// fills it instead of allocating one.
struct TKeptReadResult {
  int Error = -1;
  int Reason = 0;
  u_int Length = 0;
  char* Data = nullptr;
  u_int Room = 0;
};

bool_t XdrKeptReadResult(XDR* x, ...) {
  va_list args;
  va_start(args, x);
  auto* p = vxi11_tirpc::XdrObject<TKeptReadResult>(args);
  va_end(args);
  return xdr_int(x, &p->Error) && xdr_int(x, &p->Reason) && xdr_bytes(x, &p->Data, &p->Length, p->Room);
}

void BM_RealBlockReadReused(benchmark::State& state) {
  vxi11_tirpc::Channel core("127.0.0.1", Setup.Port, vxi11_tirpc::CoreProgram);
  std::string device = "inst0";
  vxi11_tirpc::CreateLinkArgs link{1, FALSE, 0, device.data()};
  vxi11_tirpc::CreateLinkResult linked;
  if (core.Call(10, vxi11_tirpc::XdrCreateLinkArgs, &link, vxi11_tirpc::XdrCreateLinkResult, &linked, 0) !=
          RPC_SUCCESS ||
      linked.Error != 0) {
    state.SkipWithError("no link");
    return;
  }
  std::string query = "CALC1:DATA:FDAT?\n";
  std::vector<char> kept(1 << 20);
  for (auto _ : state) {
    const TRoundCost cost;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < QueriesPerRound; ++i) {
      vxi11_tirpc::WriteArgs write{linked.Lid, 2000, 0, 8, static_cast<u_int>(query.size()), query.data()};
      vxi11_tirpc::WriteResult written;
      vxi11_tirpc::ReadArgs read{linked.Lid, 1 << 20, 2000, 0, 0, 0};
      TKeptReadResult reply{-1, 0, 0, kept.data(), static_cast<u_int>(kept.size())};
      if (core.Call(11, vxi11_tirpc::XdrWriteArgs, &write, vxi11_tirpc::XdrWriteResult, &written, 2000) !=
              RPC_SUCCESS ||
          written.Error != 0 ||
          core.Call(12, vxi11_tirpc::XdrReadArgs, &read, XdrKeptReadResult, &reply, 2000) != RPC_SUCCESS ||
          reply.Error != 0 || reply.Data != kept.data() ||
          !IsRealBlock(std::string_view(kept.data(), reply.Length))) {
        state.SkipWithError("the FDAT query failed");
        return;
      }
    }
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start) / QueriesPerRound);
    cost.Report(state);
  }
}

void BM_IdnOverTwoNull(benchmark::State& state) {
  vxi11_tirpc::Controller c("127.0.0.1", Setup.Port);
  vxi11_tirpc::Channel bare("127.0.0.1", Setup.Port, vxi11_tirpc::CoreProgram);
  const int lid = c.CreateLink().Lid;
  for (auto _ : state) {
    std::chrono::steady_clock::duration idn{}, nulls{};
    for (int i = 0; i < QueriesPerRound; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int n = 0; n < 2; ++n) {
        if (bare.Call(0, vxi11_tirpc::XdrVoid, nullptr, vxi11_tirpc::XdrVoid, nullptr, 1000) != RPC_SUCCESS) {
          state.SkipWithError("a NULL call failed");
          return;
        }
      }
      const auto t1 = std::chrono::steady_clock::now();
      if (c.Write(lid, "*IDN?\n").Error != 0 || c.Read(lid).Data.size() < 4) {
        state.SkipWithError("*IDN? failed");
        return;
      }
      const auto t2 = std::chrono::steady_clock::now();
      nulls += t1 - t0;
      idn += t2 - t1;
    }
    state.SetIterationTime(Seconds(idn) / QueriesPerRound);
    state.counters["two_null_ms"] = Seconds(nulls) * 1e3 / QueriesPerRound;
    state.counters["idn_over_two_null"] = Seconds(idn) / Seconds(nulls);
  }
}

void Register() {
  for (auto* b : {benchmark::RegisterBenchmark("BM_RealBlockRead", BM_RealBlockRead),
                  benchmark::RegisterBenchmark("BM_RealBlockReadReused", BM_RealBlockReadReused),
                  benchmark::RegisterBenchmark("BM_IdnOverTwoNull", BM_IdnOverTwoNull)}) {
    b->UseManualTime()
        ->Iterations(1)
        ->Repetitions(Setup.Rounds)
        ->ComputeStatistics("median_after_first", MedianAfterFirst)
        ->Unit(benchmark::kMicrosecond);
  }
}

// Inside the namespaces: the loopback up, a private /run, rpcbind and the program; then
// the figures, and the program ended as an operator would.
int Inside(int argc, char** argv) {
  // The first process of its PID namespace gets no signal it has no handler for; ending
  // at once ends the namespace, and the kernel every process in it.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, [](int which) { ::_exit(128 + which); });
  if (Run({"ip", "link", "set", "lo", "up"}) != 0 || ::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0) {
    std::fprintf(stderr, "cannot set up the namespaces: %s\n", std::strerror(errno));
    return 1;
  }
  TTempDir dir;
  TChildProgram rpcbind("/usr/sbin/rpcbind", {"-f"}, {}, dir.Path("rpcbind.txt"));
  if (!WaitFor([] { return MappedPort(100000) == 111; }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "rpcbind did not answer\n");
    return 1;
  }
  const std::string trace = dir.Path("trace.txt");
  const auto environment = FreshDemoEnvironment(dir, trace);
  std::filesystem::create_directories(dir.Path("data/System"));
  WriteBytes(dir.Path("data/System/Setup.dat"), "[GPIBSetup]\r\nVXI11Enabled=1\r\n\r\n");
  TChildProgram program(Setup.Program, {}, environment, dir.Path("output.txt"));
  const bool up =
      WaitForTraceLine(program, trace, "First sweep of channel 1", std::chrono::seconds(180)).has_value() &&
      WaitFor([] { return (Setup.Port = MappedPort(vxi11_tirpc::CoreProgram)) != 0; }, std::chrono::seconds(30));
  Setup.Kvezo = program.ProcessId();
  Setup.Bridge = up ? ChildNamed(Setup.Kvezo, "KvezoGpib") : 0;
  if (!up || Setup.Bridge == 0 || !PrepareChannel()) {
    std::fprintf(stderr, "the program, its bridge or the channel's set-up failed; the program said:\n%s\n",
                 ReadBytes(dir.Path("output.txt")).c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  program.Signal(SIGTERM);
  program.Wait(std::chrono::seconds(60));
  rpcbind.Signal(SIGTERM);
  rpcbind.Wait(std::chrono::seconds(5));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> rest = SplitArguments(argc, argv);
  if (std::getenv(InsideVariable) != nullptr) {
    std::vector<char*> kept;
    for (const std::string& a : rest) kept.push_back(const_cast<char*>(a.c_str()));
    int count = static_cast<int>(kept.size());
    kept.push_back(nullptr);
    return Inside(count, kept.data());
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "the private namespaces need root\n");
    return 1;
  }
  // Again, inside namespaces of its own; the options travel along.
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // A PID namespace of its own, whose first process is the bench: when it ends, however
  // it ends, the kernel ends every process it started. rpcbind cannot be followed by a
  // parent-death signal (it changes its user, which clears that signal). --kill-child
  // ends the namespace when unshare itself is killed.
  std::vector<std::string> command = {"unshare", "--net",  "--mount", "--propagation", "private",
                                      "--pid",   "--fork", "--kill-child", "--mount-proc", self};
  for (int i = 1; i < argc; ++i) command.emplace_back(argv[i]);
  ::setenv(InsideVariable, "1", 1);
  std::vector<char*> args;
  for (std::string& a : command) args.push_back(a.data());
  args.push_back(nullptr);
  // unshare lets a signal to itself go by while its child runs, so this process stays as
  // the one to signal: it kills unshare, whose --kill-child ends the namespace; and when
  // this process is killed outright, unshare gets its parent-death signal.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "cannot fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::execvp("unshare", args.data());
    std::fprintf(stderr, "cannot run unshare: %s\n", std::strerror(errno));
    ::_exit(1);
  }
  static pid_t unshareChild = 0;
  unshareChild = child;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ::signal(sig, [](int which) {
      ::kill(unshareChild, SIGKILL);
      ::_exit(128 + which);
    });
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
