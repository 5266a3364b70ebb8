#include "platform/base/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Window images of the whole screen stay on the heap through the start-up; only what is
// bigger than this (never made at start-up) is mapped on its own.
constexpr int LargestHeapBlock = 32 << 20;
// The allocator's own default, for the growth after the reserve.
constexpr int DefaultTopPad = 128 << 10;

std::atomic<bool> StartupSettingsMade{false};
// Whether the kernel gives huge pages only where they were asked for ("madvise"): only
// there does advice given change anything, and only there can it be taken back.
std::atomic<bool> HugePagesOnRequest{false};
// The range the start-up advised, taken back once the start-up is over.
std::atomic<std::uintptr_t> StartupAdvisedFrom{0};
std::atomic<std::uintptr_t> StartupAdvisedTo{0};
// A load grew the heap and nothing has handed its free pages back since.
std::atomic<bool> GrownByLoad{false};
// The trim threshold our settings put in force (0 while they made none) and the huge page
// size they found: a heap growth for a large load acts only where they were made.
std::atomic<int> TrimInForce{0};
std::atomic<std::size_t> HugePageInForce{0};
// Where the heap began when the start-up reserved it.
std::atomic<std::uintptr_t> HeapStart{0};
// A load smaller than this grows the heap too little to be worth a huge page of its own.
constexpr std::size_t MinHeapGrowth = std::size_t{16} << 20;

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

// The whole huge pages within [from, to).
std::pair<std::uintptr_t, std::uintptr_t> WholeHugePages(std::uintptr_t from, std::uintptr_t to,
                                                         std::uintptr_t hugePage) {
  const std::uintptr_t first = (from + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = to & ~(hugePage - 1);
  return {first, std::max(first, last)};
}

// Advice taken back: no fault gives a huge page there again, and the kernel's collapsing
// leaves the range alone, so pages handed back stay handed back. Only up to the heap's
// current end: what lies above it is no longer the heap's.
void TakeBackAdvice(std::uintptr_t from, std::uintptr_t to) {
  void* const end = sbrk(0);
  if (end == reinterpret_cast<void*>(-1)) return;
  to = std::min(to, Address(end));
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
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
  HugePagesOnRequest = ReadText(system.HugePageFolder + "/enabled").find("[madvise]") != std::string::npos;
  const int reserve = static_cast<int>(bytes);
  // A sanitizer's allocator takes none of this.
  if (SetOption(system.Mallopt, M_MMAP_THRESHOLD, LargestHeapBlock) == 0) return false;
  StartupSettingsMade = true;
  // Freeing must not hand the reserve back before the start-up has used it.
  SetOption(system.Mallopt, M_TRIM_THRESHOLD, 2 * reserve);
  TrimInForce = 2 * reserve;
  HugePageInForce = hugePage;
  SetOption(system.Mallopt, M_TOP_PAD, reserve);
  void* const before = sbrk(0);
  // More than the heap has free this early, so the allocator grows it by this and the
  // pad in one step. (volatile: a block nobody reads might never be asked for.)
  void* volatile grow = std::malloc(std::size_t{1} << 20);
  void* const after = sbrk(0);
  std::free(grow);
  SetOption(system.Mallopt, M_TOP_PAD, DefaultTopPad);
  if (before == reinterpret_cast<void*>(-1) || Address(after) <= Address(before)) return true;
  HeapStart = Address(before);
  const auto [first, end] = WholeHugePages(Address(before), Address(after), hugePage);
  // Only advice: where the kernel has no huge page to give, the heap is merely grown in
  // advance.
  if (end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0) {
    StartupAdvisedFrom = first;
    StartupAdvisedTo = end;
  }
  return true;
}

void SettleHeapAfterStartup(const TMallopt& mallopt) {
  if (!StartupSettingsMade.exchange(false)) return;
  SetOption(mallopt, M_MMAP_THRESHOLD, LargeBlockAfterStartup);
  SetOption(mallopt, M_TRIM_THRESHOLD, TrimAfterStartup);
  TrimInForce = TrimAfterStartup;
  // The pages the start-up faulted in stay as they are; what is handed back later is not
  // filled again by the kernel while the program idles.
  const std::uintptr_t from = StartupAdvisedFrom.exchange(0), to = StartupAdvisedTo.exchange(0);
  if (HugePagesOnRequest && to > from) TakeBackAdvice(from, to);
}

THeapGrowth::THeapGrowth(std::size_t bytes, TMallopt mallopt) : Mallopt(std::move(mallopt)) {
  const std::uintptr_t hugePage = HugePageInForce;
  Trim = TrimInForce;
  if (Trim == 0 || hugePage == 0 || bytes < MinHeapGrowth) return;
  bytes = std::min<std::size_t>(bytes, INT_MAX / 2);
  constexpr std::size_t Step = std::size_t{8} << 20;
  // Enough to use up the free top; holes inside the heap may take a few of them. Listed
  // before any setting is made: running out of memory here leaves nothing to undo.
  const std::size_t mostSteps = mallinfo2().keepcost / Step + 4;
  std::vector<void*> taken;
  try {
    taken.reserve(mostSteps);
  } catch (const std::bad_alloc&) {
    return;  // a growth is only a head start: the load goes on without it
  }
  const auto undo = [&] {
    for (void* block : taken) std::free(block);
    taken.clear();
    SetOption(Mallopt, M_TOP_PAD, DefaultTopPad);
    SetOption(Mallopt, M_TRIM_THRESHOLD, Trim);
  };
  const std::uintptr_t before = Address(sbrk(0));
  try {
    // Nothing the load frees may hand the grown top back before the load has used it.
    SetOption(Mallopt, M_TRIM_THRESHOLD, INT_MAX);
    // Blocks are taken until one is larger than what is left of the free top, which makes
    // the allocator grow the heap by it and the pad in one step; freed, they join the top
    // again. They stay below the size that is mapped on its own, and are never touched.
    SetOption(Mallopt, M_TOP_PAD, static_cast<int>(bytes));
    while (taken.size() < mostSteps && Address(sbrk(0)) == before) {
      void* const block = std::malloc(Step);
      if (!block) break;
      taken.push_back(block);
    }
    for (void* block : taken) std::free(block);
    taken.clear();
    SetOption(Mallopt, M_TOP_PAD, DefaultTopPad);
  } catch (const std::bad_alloc&) {
    undo();
    return;
  } catch (...) {
    undo();
    throw;
  }
  Made = true;
  // For the load's time, the range it grew and the heap's free holes below it, which its
  // blocks fill first (a model freed before, its pages handed back), as far as they lie on
  // whole huge pages (the kernel gives a huge page where none of its 4 KB is in place).
  // Advised on the grown range alone, a second large recall took twice the page faults and
  // a quarter more time (BM_LargestStateProgramRecall: 49 k against 21 k, 1.08-1.15 s
  // against 0.84-0.96 s). Only advice, as at start-up; taken back when the load ends, so
  // that no hole is filled again by the kernel once the load is over.
  void* const end = sbrk(0);
  if (!HugePagesOnRequest || before == Address(reinterpret_cast<void*>(-1)) || end == reinterpret_cast<void*>(-1))
    return;
  const std::uintptr_t start = HeapStart != 0 ? HeapStart.load() : before;
  const auto [first, last] = WholeHugePages(start, Address(end), hugePage);
  if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0) {
    AdvisedFrom = first;
    AdvisedTo = last;
  }
}

THeapGrowth::~THeapGrowth() {
  if (AdvisedTo > AdvisedFrom) TakeBackAdvice(AdvisedFrom, AdvisedTo);
  if (!Made) return;
  SetOption(Mallopt, M_TRIM_THRESHOLD, Trim);
  GrownByLoad = true;
}

void TrimHeapGrownByLoad() {
  if (GrownByLoad.exchange(false)) TrimFreeHeap();
}

void TrimFreeHeap() { ::malloc_trim(0); }
