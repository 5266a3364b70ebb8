/*
 * Replaces the global operator new and delete to measure how many heap bytes a stretch of code
 * holds at its height. Allocate and Release keep Live, the requested bytes now held without
 * headers, and Allocate raises Peak to match. A TAllocationPeak takes Live as its baseline, and
 * PeakBytes reports the rise above it.
 */
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> Live{0};
std::atomic<std::size_t> Peak{0};

// Each block starts with its size, so a delete without one can still be counted.
constexpr std::size_t Header = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + Header);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = Live.fetch_add(size) + size;
  std::size_t peak = Peak.load();
  // A failed exchange reloads peak, so the loop ends once this value is stored or another thread
  // has stored one at least as high.
  while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + Header;
}

void Release(void* pointer) noexcept {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - Header;
  Live.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

// One baseline for the whole program: a further TAllocationPeak restarts the measurement of one
// still alive.
std::size_t Start = 0;

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

TAllocationPeak::TAllocationPeak() {
  Start = Live.load();
  Peak.store(Start);
}

TAllocationPeak::~TAllocationPeak() = default;

// With 1000 bytes live at the start, then 300 taken, 200 freed and 100 taken, Peak is 1300 and the
// result 300.
std::size_t TAllocationPeak::PeakBytes() const { return Peak.load() - Start; }
