#pragma once
// The table the ioctl tally (IoctlTally.cpp, preloaded into the program a bench starts)
// keeps in a file named by KVEZO_IOCTL_TALLY: for every thread that made a usbfs request,
// its id, the processor time it spent inside those requests and how many it made. On the
// emulated bus that time is umockdev's preload marshalling the request to the bed (on a
// real bus the kernel's usbfs does the same work in a few microseconds of system time).

#include <atomic>
#include <cstdint>

inline constexpr int IoctlTallySlots = 256;

struct TIoctlTallySlot {
  std::atomic<std::int32_t> Tid;
  std::atomic<std::int64_t> CpuNs;
  std::atomic<std::int64_t> Calls;
};

struct TIoctlTallyTable {
  std::atomic<std::int32_t> Used;
  TIoctlTallySlot Slots[IoctlTallySlots];
};
