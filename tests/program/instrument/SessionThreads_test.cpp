// The device session's threads on the instrument path: as root the reader and the writer
// take real-time priority (their transfers wait in the kernel), and on two processors that
// two busy threads of the test keep loaded, long sweeps complete while the program's loop
// still turns: its automation socket answers throughout.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

// The scheduling policy of every thread of a process, from /proc.
std::vector<int> ThreadPolicies(pid_t pid) {
  std::vector<int> policies;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; the policy is field 41 of the line.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int number = 3; fields >> field; ++number) {
      if (number == 41) {
        policies.push_back(std::stoi(field));
        break;
      }
    }
  }
  return policies;
}

// The first two processors this process may run on.
std::vector<int> TwoProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus;
}

// A thread that keeps one processor busy until stopped.
class TBusyThread {
 public:
  explicit TBusyThread(int cpu) : Thread([this, cpu] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      while (!Stop.load(std::memory_order_relaxed)) {
      }
    }) {}
  ~TBusyThread() {
    Stop = true;
    Thread.join();
  }

 private:
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

class SessionThreadsOnBed : public TBedTest {};

TEST_F(SessionThreadsOnBed, LongSweepsOnTwoLoadedProcessorsLeaveTheProgramAnswering) {
  const std::vector<int> cpus = TwoProcessors();
  ASSERT_EQ(cpus.size(), 2u) << "the test needs two processors";
  const std::string cpuList = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);

  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Network = KnownNetwork;
  TEmulatedAnalyzer& box = AddBox(setup);
  TProgramOnBed program(2, {"/usr/bin/taskset", "-c", cpuList});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForTrace("First sweep of channel 1")) << program.Output();
  ASSERT_TRUE(program.Connect()) << program.Output();

  // The session's two threads, and only they, run at real-time priority where the user
  // may have it.
  const std::vector<int> policies = ThreadPolicies(program.Process().ProcessId());
  const long fifo = std::count(policies.begin(), policies.end(), SCHED_FIFO);
  if (::geteuid() == 0) {
    EXPECT_EQ(fifo, 2) << "threads: " << policies.size();
  } else {
    RecordProperty("real-time threads (not root)", static_cast<int>(fifo));
  }

  for (const char* call : {"SCPI.SENSe(1).SWEep.POINts = 10001", "SCPI.CALCulate(1).PARameter(1).COUNt = 2",
                           "SCPI.CALCulate(1).PARameter(2).DEFine = \"S21\"", "SCPI.TRIGger.SEQuence.SOURce = \"BUS\""}) {
    ASSERT_EQ(program.Call(call).Status, 0u) << call;
  }

  // A second client triggers 50 sweeps one after another, each call returning when its
  // sweep is done; meanwhile this one keeps asking the program's name.
  TAutomationClient trigger;
  ASSERT_EQ(trigger.Connect(program.SocketPath(), TPeerRole::Client, "trigger"), 0u);
  std::uint64_t pointsBefore = 0;
  box.WithCore([&](TAnalyzerCore& core) { pointsBefore = core.PointsAnswered(); });
  constexpr int Sweeps = 50;
  std::atomic<int> swept{0};
  std::atomic<bool> failed{false};
  std::vector<std::unique_ptr<TBusyThread>> load;
  for (int cpu : cpus) load.push_back(std::make_unique<TBusyThread>(cpu));
  std::thread sweeps([&] {
    TPathCall single;
    std::string error;
    ParsePathCall("SCPI.TRIGger.SEQuence.SINGle()", single, error);
    for (int i = 0; i < Sweeps && !failed; ++i) {
      if (trigger.call(single, 600'000).Status != 0) failed = true;
      ++swept;
    }
  });
  int answers = 0;
  double worstMs = 0;
  while (swept < Sweeps && !failed) {
    const auto asked = std::chrono::steady_clock::now();
    const TReplyFrame name = program.Call("NAME ?");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    if (name.Status != 0) {
      ADD_FAILURE() << "NAME ? failed during the sweeps: " << name.Message;
      break;
    }
    ++answers;
    worstMs = std::max(worstMs, ms);
  }
  sweeps.join();
  load.clear();
  EXPECT_FALSE(failed) << "a sweep did not complete";
  EXPECT_EQ(swept.load(), Sweeps);
  std::uint64_t pointsAfter = 0;
  box.WithCore([&](TAnalyzerCore& core) { pointsAfter = core.PointsAnswered(); });
  EXPECT_GE(pointsAfter - pointsBefore, std::uint64_t{Sweeps} * 10001);
  // Every sweep left the loop free to answer more than once.
  EXPECT_GT(answers, Sweeps);
  // Reported, not judged here: the figure depends on the machine; the benchmark holds it.
  RecordProperty("name answers", answers);
  RecordProperty("worst name answer ms", std::to_string(worstMs));
  std::printf("50 sweeps of 10001 points: %d answers to NAME ?, the slowest in %.1f ms\n", answers, worstMs);
}

}  // namespace
