#pragma once
// Room for a range's points, taken from a few large blocks rather than one allocation
// each and given back all at once: a state of sixteen channels holds millions of points.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/FObject.h"

class TPointBlocks {
 public:
  // Room for `count` more objects of `size` bytes in one block.
  void Reserve(std::size_t count, std::size_t size) {
    const std::size_t bytes = count * Rounded(size);
    if (Left >= bytes) return;
    Blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    Next = Blocks.back().get();
    Left = bytes;
  }
  // `size` bytes aligned as the default new aligns.
  void* Take(std::size_t size) {
    const std::size_t bytes = Rounded(size);
    // A list longer than announced (or never announced) goes on in blocks of 256 points.
    if (Left < bytes) Reserve(256, size);
    void* taken = Next;
    Next += bytes;
    Left -= bytes;
    return taken;
  }
  // Every object taken must be destroyed first.
  void Release() {
    Blocks.clear();
    Next = nullptr;
    Left = 0;
  }

 private:
  static constexpr std::size_t Alignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static std::size_t Rounded(std::size_t size) { return (size + Alignment - 1) / Alignment * Alignment; }
  std::vector<std::unique_ptr<std::byte[]>> Blocks;
  std::byte* Next = nullptr;
  std::size_t Left = 0;
};

// What CreateFObject does, with the point's room taken from `blocks`: a point's Init is
// empty, and its AfterConstruction enters it in `list`; a point the list refuses is
// destroyed again.
template <class TPoint, class... TArgs>
TPoint* NewPointInBlocks(TPointBlocks& blocks, TFContainer& list, TArgs&&... args) {
  static_assert(alignof(TPoint) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  auto* point = ::new (blocks.Take(sizeof(TPoint))) TPoint(std::forward<TArgs>(args)...);
  try {
    list.Add(point);
  } catch (...) {
    point->Owner = nullptr;
    FreeFObject(point);
    throw;
  }
  return point;
}
