// The instrument path through the real libusb and the emulated analyzer on the kernel's USB
// interface as umockdev emulates it (tests/support/EmulatedAnalyzer): no hardware, so what
// is timed is our side of the bus, with the emulation's own costs beside it.
//
// BM_LibusbTransportTopRate: the program's own libusb transport against a warm box that
// answers as fast as it can (pace 0). A writer thread sends the engine's own request batch
// of a 10001-point sweep of both ports in writes of at most 32768 bytes, as the session's
// writer does, keeping at most two batches ahead of the replies; a reader thread reads
// blocks of 32000 bytes (the transport trims each read to whole packets). Counters:
// replies_per_s; transport_cpu_us_per_reply, the processor time of those two threads alone
// (CLOCK_THREAD_CPUTIME_ID) per reply, and its reader and writer shares;
// bed_cpu_us_per_reply, the rest of this process (the emulated box, umockdev's handler
// thread, libusb's own thread) per reply, which is what bounds the rate here, not the
// transport. Beside them, for scale, usb2_hs_limit_replies_per_s: a high-speed bulk pipe
// moves at most 13 packets of 512 bytes per 125 us microframe, 53.2 MB/s, about 1.66
// million 32-byte replies a second; the box itself answers one point per PointTime (10 000
// a second on row 2). Through umockdev every ioctl and the transfer's bytes go over a socket
// to the handler thread, so the transport's figure includes marshalling that the kernel's
// usbfs would do in system time instead.
//
// BM_ProgramAtInstrumentPace: the built program (not in demo mode) booting a cold box of
// model row 2 and sweeping it at the box's own pace, one reply per PointTime of the row.
// Once the program has swept, channel 1 gets 10001 points over the automation socket; two
// triggered sweeps (the first also ends the sweep under way) tell how many replies a whole
// sweep takes, then the program sweeps on its own again and the window (the benchmark's
// argument) is that many whole sweeps' worth of replies, opened a quarter of a sweep in.
// Counters: cpu_pct_of_core, the program process's processor time (utime + stime, as its
// CPU clock gives them) over the window's wall time; cpu_us_per_reply, over the replies the
// box sent in the window; gui_thread_pct and other_threads_pct, the GUI thread and the rest
// (reader, writer, Qt's and libusb's threads); replies_per_s, what the box sent in the
// window (below the pace when the program leaves the box idle between sweeps);
// pace_replies_per_s, replies_per_sweep, window_s. The program runs offscreen, so its
// repaints are in the figure. The goal, under CpuGoalPct of one core, is printed with the
// results, never asserted.
//
// The emulation costs the program's own threads too: each usbfs request goes through
// umockdev's preload, which marshals it over a socket to the bed, where the kernel would
// take a few microseconds of system time. A small library preloaded ahead of umockdev's
// (IoctlTally.cpp) times every usbfs request in its thread's processor time, so the figure
// is split: program_pct, the program's processor time without that, what a real bus would
// leave; emulation_in_program_pct, the time inside the emulated requests;
// emulation_bed_pct, the bed's side in this process (umockdev's handler thread and the
// box's own); and by thread, <thread>_program_pct and <thread>_emulation_pct for the GUI
// thread (gui), the session's reader (usb_reader) and writer (usb_writer) and the rest
// (other: libusb's, Qt's).
//
//   build/bench/emulated_analyzer_bench [--benchmark_repetitions=N]
// Both need umockdev's preload (the program starts itself again under it) and skip with the
// reason where there is none.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KvezoResources.h"
#include "bench/IoctlTally.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/RequestBatch.h"
#include "engine/link/UsbLink.h"
#include "engine/link/UsbProtocol.h"
#include "engine/sweep/ScanBatch.h"
#include "platform/LibusbTransport.h"
#include "platform/base/PollEventLoop.h"
#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"
#include "tests/support/EmulatedAnalyzer/BothPortsSweep.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"
#include "tests/support/EmulatedAnalyzer/UsbBed.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/PlainRawRange.h"
#include "tests/support/ScanRangeModules.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int Row = 2;
constexpr int SweepPoints = 10001;
constexpr double CpuGoalPct = 5;
// 13 bulk packets of 512 bytes in every 125 us microframe, in 32-byte replies.
constexpr double Usb2HighSpeedBulkRepliesPerS = 13.0 * 512 * 8000 / CmdRecordSize;

using TClock = std::chrono::steady_clock;

bool BedReady(benchmark::State& state) {
  std::string reason;
  if (UsbBedAvailable(&reason)) return true;
  state.SkipWithError(("no emulated USB bus: " + reason).c_str());
  return false;
}

std::int64_t CpuClockNs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ---- The transport at the top rate ---------------------------------------------------------

// The batch the scanner builds for a sweep of the row's whole span on both ports.
TRequestBatch SweepBatch() { return BothPortsSweep(Row, SweepPoints).Batch; }

// The records of a batch that the box answers.
std::uint64_t RepliesOf(const TRequestBatch& batch) {
  return static_cast<std::uint64_t>(std::count_if(batch.begin(), batch.end(), [](const TCmdRequest& request) {
    const std::uint16_t code = request.Code();
    return !IsControlCode(code) || code == scEndOfBatch || code == scResyncMarker || code == scStatus;
  }));
}

struct TRun {
  std::uint64_t Replies = 0;
  double Seconds = 0;
  std::int64_t ReaderCpuNs = 0, WriterCpuNs = 0, ProcessCpuNs = 0;
  bool Failed = false;
};

// `batches` copies of the batch through the transport, by a writer and a reader thread
// with their own handles of the box, as the session's threads have.
TRun Stream(IUsbTransport& transport, const TRequestBatch& batch, std::uint64_t repliesPerBatch, int batches) {
  TRun run;
  const std::uint64_t total = repliesPerBatch * static_cast<std::uint64_t>(batches);
  const std::string name = std::string(UsbDeviceNamePrefix) + "0";
  std::mutex mutex;
  std::condition_variable progress;
  std::uint64_t received = 0;  // guarded by mutex, as is failed
  bool failed = false;
  std::atomic<TUsbHandle> readerHandle{NoUsbHandle};
  std::atomic<bool> readerDone{false};
  auto fail = [&] {
    std::lock_guard lock(mutex);
    failed = true;
    progress.notify_all();
  };
  auto hasFailed = [&] {
    std::lock_guard lock(mutex);
    return failed;
  };
  const std::int64_t processStart = CpuClockNs(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = TClock::now();
  std::thread writer([&] {
    const std::int64_t cpu = CpuClockNs(CLOCK_THREAD_CPUTIME_ID);
    TUsbHandle handle = NoUsbHandle;
    if (!transport.OpenDevice(name, handle)) {
      fail();
      return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(batch.data());
    const std::size_t size = batch.size() * CmdRecordSize;
    for (int b = 0; b < batches && !hasFailed(); ++b) {
      // At most two batches ahead of the replies: one being answered, the next waiting.
      const std::uint64_t needed = b >= 2 ? repliesPerBatch * static_cast<std::uint64_t>(b - 1) : 0;
      {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return failed || received >= needed; });
        if (failed) break;
      }
      for (std::size_t at = 0; at < size; at += MaxBulkWriteBytes) {
        const std::size_t chunk = std::min(MaxBulkWriteBytes, size - at);
        const TUsbTransfer write = transport.BulkWrite(handle, {bytes + at, chunk});
        if (!write.Ok() || write.Bytes != chunk) {
          fail();
          break;
        }
      }
    }
    transport.CloseDevice(handle);
    run.WriterCpuNs = CpuClockNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
  });
  std::thread reader([&] {
    const std::int64_t cpu = CpuClockNs(CLOCK_THREAD_CPUTIME_ID);
    TUsbHandle handle = NoUsbHandle;
    if (transport.OpenDevice(name, handle)) {
      readerHandle = handle;
      std::vector<std::uint8_t> block(ReplyBlockBytes);
      std::uint64_t got = 0;
      while (got < total && !hasFailed()) {
        const TUsbTransfer read = transport.BulkRead(handle, block);
        if (!read.Ok()) {
          fail();
          break;
        }
        got += read.Bytes / CmdRecordSize;
        std::lock_guard lock(mutex);
        received = got;
        progress.notify_all();
      }
      readerHandle = NoUsbHandle;
      transport.CloseDevice(handle);
    } else {
      fail();
    }
    run.ReaderCpuNs = CpuClockNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
    readerDone = true;
  });
  writer.join();
  // A writer that failed leaves the reader waiting for replies that never come.
  while (hasFailed() && !readerDone) {
    if (const TUsbHandle handle = readerHandle.load(); handle != NoUsbHandle) transport.AbortPipe(handle, UsbInPipe);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  run.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
  run.ProcessCpuNs = CpuClockNs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  run.Replies = received;
  run.Failed = failed;
  return run;
}

void BM_LibusbTransportTopRate(benchmark::State& state) {
  if (!BedReady(state)) return;
  const TRequestBatch batch = SweepBatch();
  const std::uint64_t repliesPerBatch = RepliesOf(batch);
  const int batches = static_cast<int>(state.range(0));

  TUsbBed bed;
  TAnalyzerSetup setup = AnalyzerSetupForRow(Row);
  setup.StartsWarm = true;
  setup.Network = KnownNetwork;
  TEmulatedAnalyzer box(bed, setup);
  box.SetPace(0);
  std::unique_ptr<IEventLoop> loop = MakePollEventLoop();
  TDevice device;
  std::unique_ptr<IUsbTransport> transport =
      MakeLibusbTransport(*loop, MakeLibusbOptions(device, TInstrumentConfig::Load("")));
  TUsbHandle session = NoUsbHandle;
  if (!transport->OpenDevice(std::string(UsbDeviceNamePrefix) + "0", session) || !transport->CheckDriver(session)) {
    state.SkipWithError("the transport does not open the emulated box");
    return;
  }

  TRun sum;
  for (auto _ : state) {
    const TRun run = Stream(*transport, batch, repliesPerBatch, batches);
    if (run.Failed) {
      state.SkipWithError("a transfer failed");
      break;
    }
    state.SetIterationTime(run.Seconds);
    sum.Replies += run.Replies;
    sum.Seconds += run.Seconds;
    sum.ReaderCpuNs += run.ReaderCpuNs;
    sum.WriterCpuNs += run.WriterCpuNs;
    sum.ProcessCpuNs += run.ProcessCpuNs;
  }
  transport->CloseDevice(session);
  transport.reset();
  if (sum.Replies == 0) return;
  const double replies = static_cast<double>(sum.Replies);
  const double transportNs = static_cast<double>(sum.ReaderCpuNs + sum.WriterCpuNs);
  state.SetItemsProcessed(static_cast<std::int64_t>(sum.Replies));
  state.counters["replies_per_s"] = replies / sum.Seconds;
  state.counters["transport_cpu_us_per_reply"] = transportNs / replies / 1e3;
  state.counters["reader_cpu_us_per_reply"] = static_cast<double>(sum.ReaderCpuNs) / replies / 1e3;
  state.counters["writer_cpu_us_per_reply"] = static_cast<double>(sum.WriterCpuNs) / replies / 1e3;
  state.counters["bed_cpu_us_per_reply"] = (static_cast<double>(sum.ProcessCpuNs) - transportNs) / replies / 1e3;
  state.counters["replies_per_batch"] = static_cast<double>(repliesPerBatch);
  state.counters["usb2_hs_limit_replies_per_s"] = Usb2HighSpeedBulkRepliesPerS;
}

// 20 sweeps of 10001 points on both ports a run: about 400 000 replies.
BENCHMARK(BM_LibusbTransportTopRate)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- The program at the instrument's pace --------------------------------------------------

// Processor time of a whole process (every thread, ended ones too), in ns: its CPU clock,
// else utime + stime of /proc/<pid>/stat in clock ticks.
std::int64_t ProcessCpuNs(pid_t pid) {
  clockid_t clock;
  if (clock_getcpuclockid(pid, &clock) == 0) {
    timespec now{};
    if (clock_gettime(clock, &now) == 0) return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> field;
  for (std::string f; fields >> f;) field.push_back(f);
  // Field 3 (state) comes first: utime and stime are fields 14 and 15.
  if (field.size() < 13) return 0;
  const double ticks = std::stod(field[11]) + std::stod(field[12]);
  return static_cast<std::int64_t>(ticks * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// Processor time of one thread of a process (its schedstat's first field), in ns; none
// where the kernel keeps no scheduler statistics.
std::optional<std::int64_t> ThreadCpuNs(pid_t pid, pid_t tid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  long long ns = 0;
  if (!(file >> ns)) return std::nullopt;
  return ns;
}

std::vector<std::uint8_t> EepromWithSerial(const std::string& serial) {
  std::vector<std::uint8_t> image(TAnalyzerCore::EepromSize, 0xFF);
  std::copy(serial.begin(), serial.end(), image.begin() + 0x27FC8);
  return image;
}

// The group a thread of the program counts in: the GUI thread (the process's first), the
// session's reader and writer by their names, the rest together.
std::string ThreadGroup(pid_t pid, pid_t tid) {
  if (tid == pid) return "gui";
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(file, name);
  if (name == "usb-reader") return "usb_reader";
  if (name == "usb-writer") return "usb_writer";
  return "other";
}

// The processor time of every thread of the process now, by thread id.
std::map<pid_t, std::int64_t> ThreadTimes(pid_t pid) {
  std::map<pid_t, std::int64_t> times;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    if (const std::optional<std::int64_t> ns = ThreadCpuNs(pid, tid)) times[tid] = *ns;
  }
  return times;
}

// The tally table shared with the library preloaded into the program.
class TIoctlTally {
 public:
  explicit TIoctlTally(const std::string& path) : Path(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, sizeof(TIoctlTallyTable)) == 0) {
      void* mapped = ::mmap(nullptr, sizeof(TIoctlTallyTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) Table = static_cast<TIoctlTallyTable*>(mapped);
    }
    ::close(fd);
  }
  ~TIoctlTally() {
    if (Table) ::munmap(Table, sizeof(TIoctlTallyTable));
  }
  TIoctlTally(const TIoctlTally&) = delete;
  TIoctlTally& operator=(const TIoctlTally&) = delete;
  bool Mapped() const { return Table != nullptr; }
  // The time inside usbfs requests so far, by thread id.
  std::map<pid_t, std::int64_t> Times() const {
    std::map<pid_t, std::int64_t> times;
    if (!Table) return times;
    const int used = std::min(Table->Used.load(), IoctlTallySlots);
    for (int i = 0; i < used; ++i) times[Table->Slots[i].Tid.load()] += Table->Slots[i].CpuNs.load();
    return times;
  }
  const std::string Path;

 private:
  TIoctlTallyTable* Table = nullptr;
};

// The environment the program is started with, changed only while it starts.
class TScopedVariable {
 public:
  TScopedVariable(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedVariable() {
    if (Old) {
      ::setenv(Name, Old->c_str(), 1);
    } else {
      ::unsetenv(Name);
    }
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

 private:
  const char* Name;
  std::optional<std::string> Old;
};

struct TSample {
  TClock::time_point At;
  std::uint64_t Replies = 0;
  std::int64_t CpuNs = 0;
  std::optional<std::int64_t> GuiNs;
  std::map<pid_t, std::int64_t> Threads;    // the program's threads
  std::map<pid_t, std::int64_t> InIoctls;   // their time inside the emulated requests
  std::int64_t BedNs = 0;                   // this process but its main thread
};

void BM_ProgramAtInstrumentPace(benchmark::State& state) {
  if (!BedReady(state)) return;
  const int sweeps = static_cast<int>(state.range(0));
  TDevice device;
  device.ModelIndex = Row;
  device.CopyModelRow();
  const double pace = 1 / device.PointTime;
  std::map<std::string, double> sums;
  int runs = 0;
  for (auto _ : state) {
    TUsbBed bed;
    TAnalyzerSetup setup = AnalyzerSetupForRow(Row);
    setup.Eeprom = EepromWithSerial("KV716B01");
    setup.Network = KnownNetwork;
    TEmulatedAnalyzer box(bed, setup);
    box.SetPace(pace);
    TTempDir tallyDir;
    TIoctlTally tally(tallyDir.Path("ioctl-tally"));
    std::unique_ptr<TProgramOnBed> started;
    {
      std::string preload = KVEZO_IOCTL_TALLY_LIBRARY;
      if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
      const TScopedVariable preloadTally("LD_PRELOAD", preload);
      const TScopedVariable tallyFile("KVEZO_IOCTL_TALLY", tally.Path);
      started = std::make_unique<TProgramOnBed>(Row);
    }
    TProgramOnBed& program = *started;
    auto giveUp = [&](const std::string& why) {
      state.SkipWithError((why + "; the program said: " + program.Output()).c_str());
    };
    if (!program.Started() || !program.WaitForTrace("First sweep of channel 1")) {
      giveUp("the program did not sweep the emulated box");
      break;
    }
    if (!program.Connect()) {
      giveUp("no automation socket");
      break;
    }
    auto call = [&](const std::string& text) {
      const TReplyFrame reply = program.Call(text);
      if (reply.Status != 0) giveUp(text + ": " + reply.Message);
      return reply.Status == 0;
    };
    // Replies that went out over the bus, paced; the box computes them as requests arrive.
    auto sent = [&] { return box.Counts().BytesIn / CmdRecordSize; };
    if (!call("SCPI.SENSe(1).SWEep.POINts = " + std::to_string(SweepPoints)) ||
        !call("SCPI.TRIGger.SEQuence.SOURce = \"BUS\"")) {
      break;
    }
    // Two triggered sweeps: the first call also waits out the sweep under way when the points
    // changed; the second, alone, tells how many replies a sweep of the channel takes.
    if (!call("SCPI.TRIGger.SEQuence.SINGle()")) break;
    const std::uint64_t beforeSweep = sent();
    if (!call("SCPI.TRIGger.SEQuence.SINGle()")) break;
    const std::uint64_t perSweep = sent() - beforeSweep;
    if (perSweep < static_cast<std::uint64_t>(SweepPoints)) {
      giveUp("a triggered sweep sent " + std::to_string(perSweep) + " replies");
      break;
    }
    if (!call("SCPI.TRIGger.SEQuence.SOURce = \"INTernal\"")) break;
    const pid_t pid = program.Process().ProcessId();
    auto sample = [&] {
      return TSample{TClock::now(),      sent(),       ProcessCpuNs(pid),
                     ThreadCpuNs(pid, pid), ThreadTimes(pid), tally.Times(),
                     ProcessCpuNs(::getpid()) - CpuClockNs(CLOCK_THREAD_CPUTIME_ID)};
    };
    // Polls often enough that the window ends within a few dozen replies of its mark.
    auto waitFor = [&](std::uint64_t replies) {
      const auto giveUpAt = TClock::now() + std::chrono::seconds(120);
      while (sent() < replies) {
        if (TClock::now() > giveUpAt || !program.Process().Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
    // Sweeping on its own again: a quarter of a sweep in, the window opens.
    if (!waitFor(sent() + perSweep / 4)) {
      giveUp("the program stopped sweeping");
      break;
    }
    const TSample first = sample();
    if (!waitFor(first.Replies + static_cast<std::uint64_t>(sweeps) * perSweep)) {
      giveUp("the program stopped sweeping");
      break;
    }
    const TSample last = sample();
    const double seconds = std::chrono::duration<double>(last.At - first.At).count();
    const double replies = static_cast<double>(last.Replies - first.Replies);
    const double cpuNs = static_cast<double>(last.CpuNs - first.CpuNs);
    state.SetIterationTime(seconds);
    sums["cpu_pct_of_core"] += 100 * cpuNs / 1e9 / seconds;
    sums["cpu_us_per_reply"] += cpuNs / replies / 1e3;
    if (first.GuiNs && last.GuiNs) {
      const double guiNs = static_cast<double>(*last.GuiNs - *first.GuiNs);
      sums["gui_thread_pct"] += 100 * guiNs / 1e9 / seconds;
      sums["other_threads_pct"] += 100 * (cpuNs - guiNs) / 1e9 / seconds;
    }
    // The split: each thread's time over the window, and the part of it inside the
    // emulated requests; threads that started or ended within the window count from zero.
    double inIoctlsNs = 0;
    std::map<std::string, double> groupNs, groupIoctlNs;
    for (const auto& [tid, ns] : last.Threads) {
      const auto before = first.Threads.find(tid);
      const double used = static_cast<double>(ns - (before == first.Threads.end() ? 0 : before->second));
      const auto inLast = last.InIoctls.find(tid);
      const auto inFirst = first.InIoctls.find(tid);
      const double inside =
          static_cast<double>((inLast == last.InIoctls.end() ? 0 : inLast->second) -
                              (inFirst == first.InIoctls.end() ? 0 : inFirst->second));
      const std::string group = ThreadGroup(pid, tid);
      groupNs[group] += used;
      groupIoctlNs[group] += inside;
      inIoctlsNs += inside;
    }
    if (tally.Mapped() && inIoctlsNs > 0) {
      sums["program_pct"] += 100 * (cpuNs - inIoctlsNs) / 1e9 / seconds;
      sums["emulation_in_program_pct"] += 100 * inIoctlsNs / 1e9 / seconds;
      for (const char* group : {"gui", "usb_reader", "usb_writer", "other"}) {
        sums[std::string(group) + "_program_pct"] += 100 * (groupNs[group] - groupIoctlNs[group]) / 1e9 / seconds;
        sums[std::string(group) + "_emulation_pct"] += 100 * groupIoctlNs[group] / 1e9 / seconds;
      }
    }
    sums["emulation_bed_pct"] += 100 * static_cast<double>(last.BedNs - first.BedNs) / 1e9 / seconds;
    sums["replies_per_s"] += replies / seconds;
    sums["replies_per_sweep"] += static_cast<double>(perSweep);
    sums["window_s"] += seconds;
    ++runs;
  }
  for (const auto& [name, sum] : sums) state.counters[name] = runs > 0 ? sum / runs : 0;
  state.counters["pace_replies_per_s"] = pace;
}

// Five whole sweeps' worth of replies in the window: about 5 s at row 2's pace, with the
// program's start-up and the triggered sweeps (some 10 s) before it.
BENCHMARK(BM_ProgramAtInstrumentPace)->Arg(5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: only a process under umockdev's preload sees the bed.
  RunUnderUsbBedPreload();
  // The built-in configuration gives the model rows their ids and the program its folders.
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("Goal: the program at the instrument's pace under %.0f %% of one core (cpu_pct_of_core).\n",
              CpuGoalPct);
  return 0;
}
