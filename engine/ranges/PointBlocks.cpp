#include "engine/ranges/PointBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/base/StartupHeap.h"

namespace {

std::size_t PageBytes() {
  static const std::size_t page = [] {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : std::size_t{4096};
  }();
  return page;
}

// 0 where the kernel gives no transparent huge pages.
std::size_t HugePageBytes() {
  static const std::size_t huge = TransparentHugePageSize("/sys/kernel/mm/transparent_hugepage");
  return huge;
}

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void TPointBlocks::NewBlock(std::size_t bytes) {
  Blocks.reserve(Blocks.size() + 1);
  auto* data = static_cast<std::byte*>(::operator new(bytes));
  const bool prefault = bytes >= PrefaultBlockBytes;
  if (prefault) {
    // Advice only: without huge pages or without the prefault the pages come as touched.
    // The huge pages are those that lie wholly inside the block.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (const std::size_t huge = HugePageBytes(); huge != 0) {
      const std::uintptr_t first = RoundUp(start, huge);
      const std::uintptr_t end = (start + bytes) / huge * huge;
      if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = PageBytes();
    const std::uintptr_t first = RoundUp(start, page);
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  }
  Blocks.push_back({data, data + bytes, prefault});
  Next = data;
  Left = bytes;
}

void TPointBlocks::Release() noexcept {
  for (const TBlock& block : Blocks) ::operator delete(block.Memory);
  Blocks.clear();
  Next = nullptr;
  Left = 0;
}

void TPointBlocks::TrimLast() noexcept {
  if (Blocks.empty() || !Blocks.back().Prefaulted) return;
  // The room stays the block's; only its pages go, to come back (as zeros) if touched.
  const std::size_t page = PageBytes();
  const std::uintptr_t first = RoundUp(reinterpret_cast<std::uintptr_t>(Next), page);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(Blocks.back().End) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

std::size_t TPointBlocks::PrefaultedBlockCount() const {
  std::size_t prefaulted = 0;
  for (const TBlock& block : Blocks) prefaulted += block.Prefaulted ? 1 : 0;
  return prefaulted;
}
