#include "platform/base/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Window images of the whole screen stay on the heap through the start-up; only what is
// bigger than this (never made at start-up) is mapped on its own.
constexpr int LargestHeapBlock = 32 << 20;
// The allocator's own default, for the growth after the reserve.
constexpr int DefaultTopPad = 128 << 10;

std::atomic<bool> StartupSettingsMade{false};

std::uintptr_t Address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

int SetOption(const TMallopt& mallopt, int param, int value) {
  return mallopt ? mallopt(param, value) : ::mallopt(param, value);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::size_t TransparentHugePageSize(const std::string& folder) {
  // "always [madvise] never": the bracketed word is the mode in force.
  const std::string mode = ReadText(folder + "/enabled");
  if (mode.find('[') == std::string::npos || mode.find("[never]") != std::string::npos) return 0;
  const std::string size = ReadText(folder + "/hpage_pmd_size");
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(size.c_str(), &end, 10);
  if (end == size.c_str() || bytes == 0 || (bytes & (bytes - 1)) != 0) return 0;
  return static_cast<std::size_t>(bytes);
}

bool ReserveStartupHeap(std::size_t bytes, const TStartupHeapSystem& system) {
  const std::uintptr_t hugePage = TransparentHugePageSize(system.HugePageFolder);
  if (hugePage == 0 || hugePage > bytes) return false;
  const int reserve = static_cast<int>(bytes);
  // A sanitizer's allocator takes none of this.
  if (SetOption(system.Mallopt, M_MMAP_THRESHOLD, LargestHeapBlock) == 0) return false;
  StartupSettingsMade = true;
  // Freeing must not hand the reserve back before the start-up has used it.
  SetOption(system.Mallopt, M_TRIM_THRESHOLD, 2 * reserve);
  SetOption(system.Mallopt, M_TOP_PAD, reserve);
  void* const before = sbrk(0);
  // More than the heap has free this early, so the allocator grows it by this and the
  // pad in one step. (volatile: a block nobody reads might never be asked for.)
  void* volatile grow = std::malloc(std::size_t{1} << 20);
  void* const after = sbrk(0);
  std::free(grow);
  SetOption(system.Mallopt, M_TOP_PAD, DefaultTopPad);
  if (before == reinterpret_cast<void*>(-1) || Address(after) <= Address(before)) return true;
  const std::uintptr_t first = (Address(before) + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t end = Address(after) & ~(hugePage - 1);
  // Only advice: where the kernel has no huge page to give, the heap is merely grown in
  // advance.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  return true;
}

void SettleHeapAfterStartup(const TMallopt& mallopt) {
  if (!StartupSettingsMade.exchange(false)) return;
  SetOption(mallopt, M_MMAP_THRESHOLD, LargeBlockAfterStartup);
  SetOption(mallopt, M_TRIM_THRESHOLD, TrimAfterStartup);
}

void TrimFreeHeap() { ::malloc_trim(0); }
