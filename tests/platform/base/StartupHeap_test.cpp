#include "platform/base/StartupHeap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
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

}  // namespace
