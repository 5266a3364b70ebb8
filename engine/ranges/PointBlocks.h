#pragma once
// Room for a range's points, taken from a few large blocks rather than one allocation
// each and given back all at once: a state of sixteen channels holds millions of points.
//
// A fresh block is first touched while its points are made, and on a virtual machine every
// first touch of a 4 KB page is a page fault that costs more than making the points on it.
// So the pages of a large block are made present in one call when it is taken, offered for
// huge pages where it spans them (a huge page is one fault for 512 pages), and the whole
// pages a reservation left unused go back once the points are made.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/FObject.h"

class TPointBlocks {
 public:
  TPointBlocks() = default;
  TPointBlocks(const TPointBlocks&) = delete;
  TPointBlocks& operator=(const TPointBlocks&) = delete;
  ~TPointBlocks() { Release(); }

  // Room for `count` more objects of `size` bytes aligned to `alignment` in one block.
  void Reserve(std::size_t count, std::size_t size, std::size_t alignment = DefaultAlignment) {
    const std::size_t bytes = count * Rounded(size, alignment);
    if (Left >= bytes) return;
    NewBlock(bytes);
  }
  // `size` bytes aligned to `alignment` (a power of two, at most the default new alignment).
  void* Take(std::size_t size, std::size_t alignment = DefaultAlignment) {
    const std::size_t bytes = Rounded(size, alignment);
    // A list longer than announced (or never announced) goes on in blocks of 256 points.
    if (Left < bytes) NewBlock(GrowthPoints * bytes);
    void* taken = Next;
    Next += bytes;
    Left -= bytes;
    return taken;
  }
  // Every object taken must be destroyed first.
  void Release() noexcept;
  // Hands back the whole pages of the last block that nothing was taken from yet, for a
  // reservation that proved larger than the points made.
  void TrimLast() noexcept;

  // How many blocks are held, and how many of them had their pages made present at once.
  std::size_t BlockCount() const { return Blocks.size(); }
  std::size_t PrefaultedBlockCount() const;

  // From this size up a block's pages are made present at once.
  static constexpr std::size_t PrefaultBlockBytes = std::size_t{256} << 10;
  static constexpr std::size_t GrowthPoints = 256;
  static constexpr std::size_t DefaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

 private:
  struct TBlock {
    std::byte* Memory;
    std::byte* End;
    bool Prefaulted;
    bool Huge;  // advised for huge pages
  };
  static std::pair<std::uintptr_t, std::uintptr_t> HugeInterior(const std::byte* data, std::size_t bytes);
  static std::size_t Rounded(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
  }
  void NewBlock(std::size_t bytes);
  std::vector<TBlock> Blocks;
  std::byte* Next = nullptr;
  std::size_t Left = 0;
};

// What CreateFObject does, with the point's room taken from `blocks`: a point's Init is
// empty, and its AfterConstruction enters it in `list`; a point the list refuses is
// destroyed again.
template <class TPoint, class... TArgs>
TPoint* NewPointInBlocks(TPointBlocks& blocks, TFContainer& list, TArgs&&... args) {
  static_assert(alignof(TPoint) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  auto* point = ::new (blocks.Take(sizeof(TPoint), alignof(TPoint))) TPoint(std::forward<TArgs>(args)...);
  try {
    list.Add(point);
  } catch (...) {
    point->Owner = nullptr;
    FreeFObject(point);
    throw;
  }
  return point;
}
