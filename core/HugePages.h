#pragma once
// Large buffers filled once, straight after they are made (a file read whole, the blocks of
// an ini store), take a page fault for every 4 KiB they touch; on a virtual machine those
// faults cost more than the copying. Offered to the kernel as 2 MiB pages they fault a
// few hundred times less often.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

// Asks for huge pages behind the whole 2 MiB pages inside [data, data + size), before they
// are first touched. Only advice: where the kernel will not, nothing changes.
inline void OfferHugePages(void* data, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + HugePageBytes - 1) & ~(HugePageBytes - 1);
  const std::uintptr_t end = (at + size) & ~(HugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Takes the advice back from the same pages, before the memory goes back to the allocator:
// left on heap memory freed and then handed back to the system, it would let the kernel
// gather the few pages the allocator touches there into whole huge pages again, and the
// resident size would grow while the program idles.
inline void WithdrawHugePages(void* data, std::size_t size) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + HugePageBytes - 1) & ~(HugePageBytes - 1);
  const std::uintptr_t end = (at + size) & ~(HugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
}
