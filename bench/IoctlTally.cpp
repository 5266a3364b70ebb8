// Preloaded ahead of umockdev's preload into the program a bench starts: every usbfs
// request is timed in its thread's processor time and added to that thread's slot of the
// table in the file KVEZO_IOCTL_TALLY names (IoctlTally.h). Without the variable, or when
// the file cannot be mapped, requests pass through untimed.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "bench/IoctlTally.h"

namespace {

using TIoctl = int (*)(int, unsigned long, ...);

TIoctl NextIoctl() {
  static const TIoctl next = reinterpret_cast<TIoctl>(dlsym(RTLD_NEXT, "ioctl"));
  return next;
}

TIoctlTallyTable* Table() {
  static TIoctlTallyTable* const table = [] () -> TIoctlTallyTable* {
    const char* path = std::getenv("KVEZO_IOCTL_TALLY");
    if (!path || !*path) return nullptr;
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* mapped = ::mmap(nullptr, sizeof(TIoctlTallyTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<TIoctlTallyTable*>(mapped);
  }();
  return table;
}

TIoctlTallySlot* MySlot() {
  thread_local TIoctlTallySlot* slot = [] () -> TIoctlTallySlot* {
    TIoctlTallyTable* table = Table();
    if (!table) return nullptr;
    const int index = table->Used.fetch_add(1);
    if (index >= IoctlTallySlots) return nullptr;
    TIoctlTallySlot& mine = table->Slots[index];
    mine.Tid = static_cast<std::int32_t>(::syscall(SYS_gettid));
    return &mine;
  }();
  return slot;
}

std::int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const TIoctl next = NextIoctl();
  if (!next) return -1;
  // usbfs requests only ('U'): what the emulation answers in place of the kernel.
  TIoctlTallySlot* slot = _IOC_TYPE(request) == 'U' ? MySlot() : nullptr;
  if (!slot) return next(fd, request, argument);
  const std::int64_t start = ThreadCpuNs();
  const int result = next(fd, request, argument);
  slot->CpuNs.fetch_add(ThreadCpuNs() - start, std::memory_order_relaxed);
  slot->Calls.fetch_add(1, std::memory_order_relaxed);
  return result;
}
