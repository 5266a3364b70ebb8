#include "platform/base/StartupHeap.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// A stand-in for the kernel's transparent huge page folder.
std::string HugePageFolder(const TTempDir& dir, const std::string& mode, const std::string& size) {
  static int made = 0;
  const std::string folder = dir.Path("thp" + std::to_string(++made));
  std::filesystem::create_directories(folder);
  WriteBytes(folder + "/enabled", mode);
  WriteBytes(folder + "/hpage_pmd_size", size);
  return folder;
}

TEST(StartupHeap, HugePageSizeComesFromTheKernelAndIsZeroWhereTheyAreOff) {
  TTempDir dir;
  const struct {
    const char* Mode;
    const char* Size;
    std::size_t Expected;
  } cases[] = {
      {"always [madvise] never\n", "2097152\n", std::size_t{2} << 20},
      {"[always] madvise never\n", "2097152\n", std::size_t{2} << 20},
      {"always madvise [never]\n", "2097152\n", 0},             // off
      {"[always] madvise never\n", "536870912\n", std::size_t{512} << 20},  // arm64, 64 KB pages
      {"[madvise]\n", "", 0},                                    // size not told
      {"[madvise]\n", "lots\n", 0},
      {"[madvise]\n", "3000000\n", 0},                           // no power of two
      {"", "2097152\n", 0},                                      // mode not told
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TransparentHugePageSize(HugePageFolder(dir, c.Mode, c.Size)), c.Expected) << c.Mode << c.Size;
  }
  EXPECT_EQ(TransparentHugePageSize(dir.Path("no-such-folder")), 0u);
}

using TCalls = std::vector<std::pair<int, int>>;

// The start-up's settings where huge pages are on, and the stated ones after the start-up,
// once; where huge pages are off or bigger than the reserve, the allocator is left alone.
TEST(StartupHeap, StartupSettingsAreMadeWhereHugePagesServeAndReplacedOnceAfterIt) {
  TTempDir dir;
  constexpr std::size_t Reserve = std::size_t{64} << 20;
  TCalls calls;
  TStartupHeapSystem system;
  const auto record = [&calls](int param, int value) {
    calls.emplace_back(param, value);
    return 1;
  };
  system.Mallopt = record;

  for (const auto& [mode, size] : {std::pair{"always madvise [never]\n", "2097152\n"},
                                   std::pair{"[always] madvise never\n", "536870912\n"}}) {
    system.HugePageFolder = HugePageFolder(dir, mode, size);
    EXPECT_FALSE(ReserveStartupHeap(Reserve, system)) << mode << size;
    SettleHeapAfterStartup(record);
    EXPECT_TRUE(calls.empty()) << mode << size;
  }

  system.HugePageFolder = HugePageFolder(dir, "always [madvise] never\n", "2097152\n");
  ASSERT_TRUE(ReserveStartupHeap(Reserve, system));
  const TCalls startup = {{M_MMAP_THRESHOLD, 32 << 20},
                          {M_TRIM_THRESHOLD, 128 << 20},
                          {M_TOP_PAD, 64 << 20},
                          {M_TOP_PAD, 128 << 10}};
  EXPECT_EQ(calls, startup);
  calls.clear();
  SettleHeapAfterStartup(record);
  const TCalls after = {{M_MMAP_THRESHOLD, 16 << 20}, {M_TRIM_THRESHOLD, 32 << 20}};
  EXPECT_EQ(calls, after);
  calls.clear();
  SettleHeapAfterStartup(record);
  EXPECT_TRUE(calls.empty()) << "once";
}

// A large load grows the heap only where the start-up's settings were made, and only for
// 16 MB and more: trimming held off for the load's time and given back as it was in force
// (the start-up's, then the stated one after it), the pad set for the growth alone.
TEST(StartupHeap, ALargeLoadGrowsTheHeapForItsTimeAndGivesTheTrimBack) {
  TTempDir dir;
  TCalls calls;
  const auto record = [&calls](int param, int value) {
    calls.emplace_back(param, value);
    return 1;
  };
  TStartupHeapSystem system;
  system.Mallopt = record;
  system.HugePageFolder = HugePageFolder(dir, "always [madvise] never\n", "2097152\n");
  ASSERT_TRUE(ReserveStartupHeap(std::size_t{64} << 20, system));
  constexpr int StartupTrim = 128 << 20;
  constexpr std::size_t Big = std::size_t{300} << 20;

  const struct {
    std::size_t Bytes;
    bool Grows;
  } sizes[] = {{0, false}, {(std::size_t{16} << 20) - 1, false}, {std::size_t{16} << 20, true}, {Big, true}};
  for (const auto& size : sizes) {
    calls.clear();
    {
      const THeapGrowth growth(size.Bytes, record);
      if (size.Grows) {
        const TCalls during = {{M_TRIM_THRESHOLD, INT_MAX}, {M_TOP_PAD, static_cast<int>(size.Bytes)}, {M_TOP_PAD, 128 << 10}};
        EXPECT_EQ(calls, during) << size.Bytes;
      }
      calls.clear();
    }
    const TCalls after = size.Grows ? TCalls{{M_TRIM_THRESHOLD, StartupTrim}} : TCalls{};
    EXPECT_EQ(calls, after) << size.Bytes;
  }

  // More than an int holds is grown by the most it can ask for.
  calls.clear();
  {
    const THeapGrowth growth(std::size_t{8} << 30, record);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::pair(M_TOP_PAD, INT_MAX / 2));
  }

  SettleHeapAfterStartup(record);
  calls.clear();
  { const THeapGrowth growth(Big, record); }
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::pair(M_TRIM_THRESHOLD, 32 << 20)) << "the stated trim after the start-up";
}

// The address ranges of this process's mappings with their flags (/proc/self/smaps).
struct TMapping {
  std::uintptr_t From = 0, To = 0;
  bool Heap = false;
  std::string Flags;
};
std::vector<TMapping> Mappings() {
  std::vector<TMapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("VmFlags:", 0) == 0) {
      if (!mappings.empty()) mappings.back().Flags = line.substr(8) + " ";
      continue;
    }
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-')
      mappings.push_back({from, to, line.find("[heap]") != std::string::npos, ""});
  }
  return mappings;
}
// Where the heap begins.
std::uintptr_t HeapBegins() {
  std::uintptr_t begins = UINTPTR_MAX;
  for (const TMapping& m : Mappings())
    if (m.Heap) begins = std::min(begins, m.From);
  return begins;
}
// Whether any mapping within [from, to) carries the flag ("hg": advised for huge pages,
// "nh": advised against them).
bool AnyFlagged(std::uintptr_t from, std::uintptr_t to, const std::string& flag) {
  for (const TMapping& m : Mappings())
    if (m.From < to && m.To > from && m.Flags.find(" " + flag + " ") != std::string::npos) return true;
  return false;
}

// The huge-page advice of a load lies on the range its growth added (and the free heap
// below it) for the load's time only: once the load ends nothing of the heap is left
// advised; nor is the start-up's range once the start-up is over. (Where the allocator is not the C library's, nothing is set and
// there is nothing to see.)
TEST(StartupHeap, TheAdviceOfALoadCoversWhatItGrewAndEndsWithIt) {
  TTempDir dir;
  // The C library's allocator, set as the program sets it.
  TStartupHeapSystem system;
  system.HugePageFolder = HugePageFolder(dir, "always [madvise] never\n", "2097152\n");
  if (!ReserveStartupHeap(std::size_t{64} << 20, system)) GTEST_SKIP() << "the allocator is not the C library's";
  SettleHeapAfterStartup();
  EXPECT_FALSE(AnyFlagged(HeapBegins(), reinterpret_cast<std::uintptr_t>(sbrk(0)), "hg")) << "the start-up's advice stayed";
  const auto heapEnd = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
  const std::uintptr_t before = heapEnd();
  std::uintptr_t grownTo = 0;
  {
    const THeapGrowth growth(std::size_t{300} << 20);
    grownTo = heapEnd();
    if (grownTo <= before) GTEST_SKIP() << "the heap does not grow through sbrk here";
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t first = (before + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = grownTo & ~(HugePage - 1);
    ASSERT_GT(last, first) << "grown by less than a huge page";
    EXPECT_TRUE(AnyFlagged(first, last, "hg")) << "the grown range is not advised";
  }
  EXPECT_FALSE(AnyFlagged(HeapBegins(), grownTo, "hg")) << "the advice outlasted the load";
}

// A growth that runs out of memory halfway (the allocation failure injected where the
// allocator takes a setting: at the first, second or third of the growth's calls) leaves
// every setting as it was before the load, at once and again once the growth is gone, and
// the load goes on: nothing is thrown at it. What is not an allocation failure still
// reaches the caller, the settings restored all the same.
TEST(StartupHeap, AGrowthThatFailsLeavesTheAllocatorsSettingsAsTheyWere) {
  TTempDir dir;
  // The allocator's settings as the calls that went through left them.
  std::map<int, int> settings;
  int calls = 0;
  int failAt = 0;  // the growth's call that fails, counted from 1; 0: none
  bool badAlloc = true;
  const auto allocator = [&](int param, int value) -> int {
    if (++calls == failAt) {
      if (badAlloc) throw std::bad_alloc();
      throw std::runtime_error("not an allocation failure");
    }
    settings[param] = value;
    return 1;
  };
  TStartupHeapSystem system;
  system.Mallopt = allocator;
  system.HugePageFolder = HugePageFolder(dir, "always [madvise] never\n", "2097152\n");
  ASSERT_TRUE(ReserveStartupHeap(std::size_t{64} << 20, system));
  const std::map<int, int> before = settings;
  ASSERT_EQ(before.at(M_TRIM_THRESHOLD), 128 << 20);
  ASSERT_EQ(before.at(M_TOP_PAD), 128 << 10);

  for (const int at : {1, 2, 3}) {
    for (const bool isBadAlloc : {true, false}) {
      calls = 0;
      failAt = at;
      badAlloc = isBadAlloc;
      if (isBadAlloc) {
        {
          const THeapGrowth growth(std::size_t{300} << 20, allocator);
          EXPECT_EQ(settings, before) << "call " << at << " failed; during the load";
        }
      } else {
        EXPECT_THROW(THeapGrowth(std::size_t{300} << 20, allocator), std::runtime_error) << "call " << at;
      }
      EXPECT_EQ(settings, before) << "call " << at << " failed" << (isBadAlloc ? "" : " (no allocation failure)");
      EXPECT_GT(calls, at) << "nothing was restored after call " << at;
    }
  }

  // And one that does not fail gives them back as well, once it is gone.
  failAt = 0;
  {
    const THeapGrowth growth(std::size_t{300} << 20, allocator);
    EXPECT_EQ(settings.at(M_TRIM_THRESHOLD), INT_MAX) << "held for the load";
  }
  EXPECT_EQ(settings, before);
  SettleHeapAfterStartup(allocator);
}

}  // namespace
