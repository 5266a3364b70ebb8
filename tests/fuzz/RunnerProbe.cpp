// Not a reader: a target that faults on purpose, for the runner's own test
// (runner_test.sh). KVEZO_RUNNER_PROBE says how every non-empty input behaves:
//   hang   never returns;
//   stall  the first one never returns, every later one (in any process) returns at once,
//          as an input held up by a busy machine would replay;
//   oom    asks for 256 MB at once, more than the fuzzer allows when run with
//          -malloc_limit_mb below that (the test gives 64);
//   crash  aborts;
//   unset  returns.
// The empty input always returns, so that the fuzzer gets past its start.
// KVEZO_RUNNER_PROBE_MARK names the file that tells a stall's later inputs it happened.
//
// It goes through the same standard library calls as the readers (strings, paths, files),
// so that it links as they do in the fuzz configuration.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

[[noreturn]] void Hang() {
  // Asleep rather than spinning: the fuzzer's limit is on wall time, and a probe that
  // holds no core costs the test command nothing while it waits.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t size) {
  if (size == 0) return 0;
  const char* const how = std::getenv("KVEZO_RUNNER_PROBE");
  const std::string mode = how ? how : "";
  if (mode == "hang") Hang();
  if (mode == "stall") {
    const char* const mark = std::getenv("KVEZO_RUNNER_PROBE_MARK");
    const std::filesystem::path path = mark ? mark : "";
    if (path.empty() || std::filesystem::exists(path)) return 0;
    std::ofstream(path) << "stalled\n";
    Hang();
  }
  if (mode == "oom") {
    // Over the limit the test sets on one allocation; never touched, so the machine lends
    // it nothing.
    void* volatile block = std::malloc(std::size_t{256} << 20);
    std::free(block);
  }
  if (mode == "crash") std::abort();
  return 0;
}
