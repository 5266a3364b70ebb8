#pragma once
// The main window's start-up makes a few thousand widgets and paints full-screen images;
// on a fresh heap every first touch of a 4 KB page is a page fault, and on a virtual
// machine those faults cost more than the widgets themselves. Where the kernel gives
// transparent huge pages, the heap is grown once, up front, and offered to it for huge
// pages, which spares about two thirds of the start-up's page faults; large buffers
// (window images) come from the heap too, so a repaint reuses pages already in place
// instead of mapping fresh ones each time. Grown without huge pages the heap spares next
// to nothing, so there it is left alone.
//
// The start-up's settings stop glibc's own sliding thresholds for good; once the start-up
// is over they are replaced by stated ones for the rest of the run, and the start-up's
// huge-page advice is taken back, so that heap pages handed back later stay handed back
// (the kernel's collapsing would fill an advised range again while the program idles).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The allocator's settings go through this (mallopt(3)): tests record them.
using TMallopt = std::function<int(int param, int value)>;

struct TStartupHeapSystem {
  TMallopt Mallopt;  // empty: the C library's
  // Where the kernel tells its transparent huge pages' mode and size.
  std::string HugePageFolder = "/sys/kernel/mm/transparent_hugepage";
};

// The kernel's transparent huge page size (hpage_pmd_size: 2 MB on x86-64, 512 MB on arm64
// with 64 KB pages), 0 where they are off ("never") or the kernel does not tell.
std::size_t TransparentHugePageSize(const std::string& folder);

// Call first thing in main, on the thread that makes the windows. `bytes` of heap are
// reserved beyond what is in use and kept through the start-up. Does nothing where huge
// pages are off or larger than the reserve, nor where the allocator is not the C
// library's (sanitizer builds). True when the start-up's settings were made.
bool ReserveStartupHeap(std::size_t bytes, const TStartupHeapSystem& system = {});

// After the reserve, for the rest of the run: blocks from LargeBlockAfterStartup up are
// mapped on their own and go back to the system when freed (an automation frame's buffer,
// never a window image), and free heap beyond TrimAfterStartup at its top is handed back.
inline constexpr int LargeBlockAfterStartup = 16 << 20;
inline constexpr int TrimAfterStartup = 2 * LargeBlockAfterStartup;
// Once the start-up is over (the first sweep is done); nothing unless ReserveStartupHeap
// made its settings. Also takes back the start-up's huge-page advice where the kernel gives
// them only on request.
void SettleHeapAfterStartup(const TMallopt& mallopt = {});

// A load about to make many blocks of about `bytes` in all at once (a large state recalled
// into the model): for the load's time the heap is grown by that much and offered for huge
// pages (the grown range and the free holes below it), as the start-up's reserve is, so that the blocks fault in 2 MB at
// a time instead of 4 KB; what the load leaves unused goes back as the heap's top usually
// does, once the load is over. The load leaves no setting behind: trimming and the pad are
// as they were, and the advice is taken back, however the growth ends (one that runs out of
// memory leaves the heap as it found it and the load goes on without it). Acts only where
// ReserveStartupHeap made its settings, and not for loads under 16 MB.
class THeapGrowth {
 public:
  explicit THeapGrowth(std::size_t bytes, TMallopt mallopt = {});
  ~THeapGrowth();
  THeapGrowth(const THeapGrowth&) = delete;
  THeapGrowth& operator=(const THeapGrowth&) = delete;

 private:
  TMallopt Mallopt;
  int Trim = 0;  // the trim threshold in force before the load
  bool Made = false;
  std::uintptr_t AdvisedFrom = 0;
  std::uintptr_t AdvisedTo = 0;
};

// Once the model a large load made is freed (a preset): the heap's free pages go back to
// the system, rather than staying resident for a next large load, which grows the heap
// again. Nothing unless a load grew the heap since the last call.
void TrimHeapGrownByLoad();

// Buffers given back go to the allocator, which keeps freed heap pages resident: once
// buffers of TrimAfterReleased bytes were released, their owner hands the heap's free pages
// back TrimDelayMs later, one trim for all that a burst releases meanwhile.
inline constexpr std::size_t TrimAfterReleased = 16u * 1024u * 1024u;
inline constexpr std::int64_t TrimDelayMs = 200;
// Hands the heap's free pages back to the system (malloc_trim).
void TrimFreeHeap();

