// kvezo-emulated-analyzer: the program, not in demo mode, on an emulated analyzer behind
// the kernel's USB interface, for a person to watch the instrument path: the box arrives
// cold, takes its firmware, comes back warm, loads its DSP and sweeps a known network at
// the instrument's own pace. The program runs on the display when there is one, else
// offscreen; it ends when the program ends (Ctrl+C ends both).
//
//   kvezo-emulated-analyzer [--row N] [--pace REPLIES_PER_SECOND] [--folder DIR]
//                           [--program PATH] [--unplug-after SECONDS] [--replug-after SECONDS]
//                           [--language EN|RU]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/SynthRecord.h"
#include "tests/support/EmulatedAnalyzer/FactoryImage.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"
#include "tests/support/EmulatedAnalyzer/ProgramFolders.h"
#include "tests/support/EmulatedAnalyzer/UsbBed.h"

// Parses the options, puts one box on the emulated bus, then forks the program and polls it until
// it ends. The box lives in this parent process, where its own thread answers the USB traffic
// while the main loop times the unplug and replug, passes on stop requests and prints progress.
// The order matters: the preload comes first, then the bed, then the child's environment, which
// copies what the bed has set. The exit status is 2 for bad options, 1 when there is no bus, the
// fork fails or a signal killed the program, and otherwise the program's own.
extern char** environ;

namespace {

// The handler only sets this flag, as little else is allowed in a signal handler; the main loop
// sees it within about 200 ms and does the work.
volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

void Usage() {
  std::fprintf(stderr,
               "usage: kvezo-emulated-analyzer [--row N] [--pace REPLIES_PER_SECOND] [--folder DIR]\n"
               "                               [--program PATH] [--unplug-after SECONDS] [--replug-after SECONDS]\n"
               "                               [--language EN|RU]\n");
}

std::string Ids(const TUsbDeviceIds& ids) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%04x release %04x", ids.VendorId, ids.ProductId, ids.DeviceRelease);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // May replace this process with a fresh run of itself under the preload, so nothing worth
  // keeping may be set up before it.
  RunUnderUsbBedPreload();
  // The built-in instrument configuration gives the model rows their ids.
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  int row = 2;
  // Negative means not given: the pace then comes from the model row, and a negative unplug or
  // replug time never fires.
  double pace = -1;
  double unplugAfter = -1;
  double replugAfter = -1;  // seconds after the unplug
  std::string language = "EN";
  std::string folder = std::filesystem::current_path().string() + "/emulated-analyzer";
  std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/Kvezo";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value matches no branch below and ends in the usage text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--row" && hasValue) {
      row = std::atoi(argv[++i]);
    } else if (arg == "--pace" && hasValue) {
      pace = std::atof(argv[++i]);
    } else if (arg == "--folder" && hasValue) {
      folder = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--program" && hasValue) {
      program = argv[++i];
    } else if (arg == "--unplug-after" && hasValue) {
      unplugAfter = std::atof(argv[++i]);
    } else if (arg == "--language" && hasValue && (std::string(argv[i + 1]) == "EN" || std::string(argv[i + 1]) == "RU")) {
      language = argv[++i];
    } else if (arg == "--replug-after" && hasValue) {
      replugAfter = std::atof(argv[++i]);
    } else {
      Usage();
      return 2;
    }
  }
  if (row < 0 || row >= TDevice::GetModelRowCount()) {
    std::fprintf(stderr, "kvezo-emulated-analyzer: no model row %d\n", row);
    return 2;
  }
  std::string reason;
  if (!UsbBedAvailable(&reason)) {
    std::fprintf(stderr, "kvezo-emulated-analyzer: no emulated USB bus: %s\n", reason.c_str());
    return 1;
  }

  // Sets UMOCKDEV_DIR in this process, which the child inherits below. Declared before the box,
  // which refers to it and so must be destroyed first.
  TUsbBed bed;
  TAnalyzerSetup setup = AnalyzerSetupForRow(row);
  setup.Network = KnownNetwork;
  // A box as the factory leaves it: serial number, power tables and system terms.
  TAnalyzerEepromContent eeprom;
  eeprom.SerialNumber = "EMU00001";
  if (row == SecondModelRow) {
    eeprom.PowerGridType = 9;
    eeprom.SystemGridType = 8;
    eeprom.MaxCalFrequencyMHz = 8000;
  }
  setup.Eeprom = MakeAnalyzerEeprom(eeprom);
  TEmulatedAnalyzer box(bed, setup);
  // The row's time per point gives the rate: 0.0005 s would make 2000 replies/s. A pace of 0 sends
  // replies without waiting.
  if (pace < 0) {
    TDevice device;
    device.ModelIndex = static_cast<std::uint8_t>(row);
    device.CopyModelRow();
    pace = device.PointTime > 0 ? 1.0 / device.PointTime : 0;
  }
  box.SetPace(pace);
  std::printf("kvezo-emulated-analyzer: model row %d, %s, on %s, %.0f replies/s; folders in %s\n", row,
              Ids(setup.StartsWarm ? setup.Warm : setup.Cold).c_str(), box.DeviceNode().c_str(), pace, folder.c_str());
  std::fflush(stdout);

  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  std::map<std::string, std::string> environment = LayOutProgramFolders(folder, row, !display, language);
  // Inherited variables fill in only the names the folder layout left unset. The split is at the
  // first '=', so "A=b=c" keeps the value "b=c".
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) environment.try_emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  // Pointers are taken only once envText is complete, since its growth could move the strings. All
  // of it is built before the fork, because the box's thread may hold the allocator's lock at that
  // moment.
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> childArgv = {program.data(), nullptr};

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execve(program.c_str(), childArgv.data(), envp.data());
    // Reached only when execve failed. _exit skips the exit handlers, one of which would delete
    // the test bed's folder while the parent still uses it.
    std::perror(program.c_str());
    ::_exit(127);
  }
  if (child < 0) {
    std::perror("fork");
    return 1;
  }

  const auto started = std::chrono::steady_clock::now();
  bool unplugged = false;
  bool replugged = false;
  int status = 0;
  std::uint64_t reported = 0;
  for (;;) {
    // Does not block, so the loop can go on working the cable. Leaving as soon as the child is
    // reaped also keeps the kill below from reaching a stale process id.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (Stop) {
      ::kill(child, SIGTERM);
      // Cleared so that a second Ctrl+C sends another SIGTERM.
      Stop = 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (unplugAfter >= 0 && !unplugged && seconds >= unplugAfter) {
      box.Unplug();
      unplugged = true;
      std::printf("kvezo-emulated-analyzer: unplugged after %.1f s\n", seconds);
      std::fflush(stdout);
    }
    // Counted from the planned unplug time: unplug after 10 and replug after 5 plugs in at 15 s.
    // Without an unplug it has no effect.
    if (unplugged && !replugged && replugAfter >= 0 && seconds >= unplugAfter + replugAfter) {
      box.Plug();
      replugged = true;
      std::printf("kvezo-emulated-analyzer: plugged in again after %.1f s\n", seconds);
      std::fflush(stdout);
    }
    std::uint64_t points = 0;
    box.WithCore([&](TAnalyzerCore& core) { points = core.PointsAnswered(); });
    const TUsbBusCounts counts = box.Counts();
    // Prints when the count enters another block of 10000: 9998 to 10250 prints, 10250 to 19999
    // does not.
    if (points / 10000 != reported / 10000) {
      std::printf("kvezo-emulated-analyzer: %llu points answered, %d re-enumeration(s)\n",
                  static_cast<unsigned long long>(points), counts.Reenumerations);
      std::fflush(stdout);
    }
    reported = points;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Read again, because the loop leaves before its own read and its last count may be a pass old.
  std::uint64_t points = 0;
  box.WithCore([&](TAnalyzerCore& core) { points = core.PointsAnswered(); });
  std::printf("kvezo-emulated-analyzer: the program ended (%s %d); %llu points answered\n",
              WIFEXITED(status) ? "exit code" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
              static_cast<unsigned long long>(points));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
