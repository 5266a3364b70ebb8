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

// The whole huge pages inside [start, start + bytes): empty where there are none.
std::pair<std::uintptr_t, std::uintptr_t> TPointBlocks::HugeInterior(const std::byte* data, std::size_t bytes) {
  const std::size_t huge = HugePageBytes();
  if (huge == 0) return {0, 0};
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = RoundUp(start, huge);
  const std::uintptr_t end = (start + bytes) / huge * huge;
  return end > first ? std::pair{first, end} : std::pair<std::uintptr_t, std::uintptr_t>{0, 0};
}

void TPointBlocks::NewBlock(std::size_t bytes) {
  Blocks.reserve(Blocks.size() + 1);
  auto* data = static_cast<std::byte*>(::operator new(bytes));
  const bool prefault = bytes >= PrefaultBlockBytes;
  bool huge = false;
  if (prefault) {
    // Advice only: without huge pages or without the prefault the pages come as touched.
    if (const auto [first, end] = HugeInterior(data, bytes); end > first)
      huge = madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = PageBytes();
    const std::uintptr_t first = RoundUp(reinterpret_cast<std::uintptr_t>(data), page);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  }
  Blocks.push_back({data, data + bytes, prefault, huge});
  Next = data;
  Left = bytes;
}

void TPointBlocks::Release() noexcept {
  for (const TBlock& block : Blocks) {
    // The advice goes with the block: left on heap memory given back, it would let the
    // kernel gather the few pages the allocator touches there into whole huge pages again.
    if (block.Huge) {
      const auto [first, end] = HugeInterior(block.Memory, static_cast<std::size_t>(block.End - block.Memory));
      madvise(reinterpret_cast<void*>(first), end - first, MADV_NOHUGEPAGE);
    }
    ::operator delete(block.Memory);
  }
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
