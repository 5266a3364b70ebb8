#pragma once
// Counts the bytes that operator new hands out in this test program, so a test can bound
// the memory a piece of code takes at its peak (the bytes asked for, without the
// allocator's own overhead).

#include <cstddef>

class TAllocationPeak {
 public:
  // Starts counting from the bytes live now.
  TAllocationPeak();
  ~TAllocationPeak();
  TAllocationPeak(const TAllocationPeak&) = delete;
  TAllocationPeak& operator=(const TAllocationPeak&) = delete;

  // The most bytes live at once since construction, above those live at construction.
  std::size_t PeakBytes() const;
};
