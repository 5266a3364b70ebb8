#include "platform/base/StartupHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
// Window images of the whole screen stay on the heap; only what is bigger than this
// (never made at start-up) is mapped on its own.
constexpr int LargestHeapBlock = 32 << 20;
// The allocator's own default, for the growth after the reserve.
constexpr int DefaultTopPad = 128 << 10;

std::uintptr_t Address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void ReserveStartupHeap(std::size_t bytes) {
  const int reserve = static_cast<int>(bytes);
  // A sanitizer's allocator takes none of this.
  if (mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) == 0) return;
  // Freeing must not hand the reserve back before the start-up has used it.
  mallopt(M_TRIM_THRESHOLD, 2 * reserve);
  mallopt(M_TOP_PAD, reserve);
  void* const before = sbrk(0);
  // More than the heap has free this early, so the allocator grows it by this and the
  // pad in one step. (volatile: a block nobody reads might never be asked for.)
  void* volatile grow = std::malloc(std::size_t{1} << 20);
  void* const after = sbrk(0);
  std::free(grow);
  mallopt(M_TOP_PAD, DefaultTopPad);
  if (before == reinterpret_cast<void*>(-1) || Address(after) <= Address(before)) return;
  const std::uintptr_t first = (Address(before) + HugePage - 1) & ~(HugePage - 1);
  const std::uintptr_t end = Address(after) & ~(HugePage - 1);
  // Only advice: where the kernel has no 2 MB pages to give, the heap is merely grown
  // in advance.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
