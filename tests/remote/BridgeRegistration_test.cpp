// The bridge's registration record: kept by the bridge's portmapper as it maps and unmaps,
// read strictly, and used by the main program to take back what a bridge that ended
// without doing so left mapped, and only that.

#include "remote/BridgeRegistration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/FakePortmapper.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ProgressWait.h"
#include "tests/support/TempDir.h"

namespace {

// How long a wait on the clean-up's thread goes on while nothing moves.
constexpr std::int64_t CleanupPatience = 60'000;

constexpr std::uint32_t Core = 395183;
constexpr std::uint32_t Abort = 395184;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The bridge's side: each mapping is on record before the portmapper is asked for it, is
// dropped from the record when unmapped or refused, and the record is gone once it holds
// none; a record it did not write is left alone.
TEST(BridgeRegistration, TheBridgesPortmapperKeepsTheRecordOfWhatItMapped) {
  TTempDir dir;
  const std::string path = BridgeRegistrationPath(dir.Path("presence"));
  EXPECT_EQ(path, dir.Path(BridgeRegistrationName));
  auto inner = std::make_unique<TFakePortmapper>();
  TFakePortmapper& table = *inner;
  {
    TRecordedPortmapper recorded(std::move(inner));
    // Unmapping stale mappings before any of its own writes no record.
    recorded.Unset(Core, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    recorded.KeepRecord(path, 4321);
    std::optional<TBridgeRegistration> seen;
    table.OnSet = [&] { seen = ReadBridgeRegistration(path); };
    ASSERT_TRUE(recorded.Set(Core, 1, 4000));
    EXPECT_EQ(seen, (TBridgeRegistration{4321, {{Core, 1, 4000}}})) << "recorded before it was made";
    ASSERT_TRUE(recorded.Set(Abort, 1, 4001));
    EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}, {Abort, 1, 4001}}}));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A refused mapping does not stay on record.
    table.Refuse = true;
    EXPECT_FALSE(recorded.Set(7, 1, 4002));
    table.Refuse = false;
    EXPECT_EQ(ReadBridgeRegistration(path)->Mappings.size(), 2u);
    recorded.Unset(Core, 1);
    EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Abort, 1, 4001}}}));
    recorded.Unset(Abort, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(recorded.Set(Core, 1, 4000));
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  // Ended while it still holds a mapping: the record stays for the main program.
  EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}}}));

  // Another bridge's record under the same name stays when this one ends.
  WriteBridgeRegistration(path, {99, {{Core, 1, 5000}}});
  { TRecordedPortmapper other(std::make_unique<TFakePortmapper>()); other.KeepRecord(path, 4321); }
  EXPECT_TRUE(std::filesystem::exists(path));
}

// Only a regular file of ours in the record's form is a record.
TEST(BridgeRegistration, OnlyAWellFormedRecordIsRead) {
  TTempDir dir;
  const std::string path = dir.Path("record");
  const struct {
    const char* Name;
    std::string Text;
    bool Read;
  } cases[] = {
      {"group alone", "group 12\n", true},
      {"two mappings", "group 12\nmap 395183 1 4000\nmap 395184 1 4001\n", true},
      {"no newline at its end", "group 12\nmap 395183 1 4000", true},
      {"empty", "", false},
      {"no group", "map 395183 1 4000\n", false},
      {"group 0", "group 0\n", false},
      {"negative group", "group -5\n", false},
      {"trailing words", "group 12 x\n", false},
      {"port 0", "group 12\nmap 395183 1 0\n", false},
      {"port past 65535", "group 12\nmap 395183 1 65536\n", false},
      {"program past 32 bits", "group 12\nmap 4294967296 1 4000\n", false},
      {"a strange line", "group 12\nunmap 395183 1 4000\n", false},
      {"too long", "group 12\n" + std::string(5000, '#'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteText(path, c.Text);
    EXPECT_EQ(ReadBridgeRegistration(path).has_value(), c.Read);
  }
  EXPECT_EQ(ReadBridgeRegistration(dir.Path("missing")), std::nullopt);
  // A link, even to a good record, and a folder are refused.
  WriteText(path, "group 12\n");
  std::filesystem::create_symlink(path, dir.Path("link"));
  EXPECT_EQ(ReadBridgeRegistration(dir.Path("link")), std::nullopt);
  std::filesystem::create_directory(dir.Path("folder"));
  EXPECT_EQ(ReadBridgeRegistration(dir.Path("folder")), std::nullopt);
}

// The main program's side, for its bridge of group 12 that has ended: a mapping still on
// the recorded port goes, one another server has made since stays, and a record of
// another group is not touched.
TEST(BridgeRegistration, AnEndedBridgesMappingsGoOnlyWhileTheyNameItsPorts) {
  TTempDir dir;
  const std::string path = dir.Path("record");
  const struct {
    const char* Name;
    std::uint16_t CoreNow, AbortNow;  // what the portmapper has now; 0 for none
    long Group;                       // the group that ended
    int Removed;
    std::uint16_t CoreAfter, AbortAfter;
    bool RecordStays;
  } cases[] = {
      {"both left behind", 4000, 4001, 12, 2, 0, 0, false},
      {"the core taken over since", 5000, 4001, 12, 1, 5000, 0, false},
      {"both gone already", 0, 0, 12, 0, 0, 0, false},
      {"another group's record", 4000, 4001, 13, 0, 4000, 4001, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(WriteBridgeRegistration(path, {12, {{Core, 1, 4000}, {Abort, 1, 4001}}}));
    TFakePortmapper pm;
    if (c.CoreNow) pm.Table[{Core, 1}] = c.CoreNow;
    if (c.AbortNow) pm.Table[{Abort, 1}] = c.AbortNow;
    EXPECT_EQ(ForgetBridgeRegistration(pm, path, c.Group), c.Removed);
    EXPECT_EQ(pm.Lookup(Core, 1), c.CoreAfter);
    EXPECT_EQ(pm.Lookup(Abort, 1), c.AbortAfter);
    EXPECT_EQ(std::filesystem::exists(path), c.RecordStays);
  }
  // A portmapper that does not answer would take every mapping for gone: nothing is looked
  // up or removed, and the record stays for a later try.
  ASSERT_TRUE(WriteBridgeRegistration(path, {12, {{Core, 1, 4000}}}));
  TFakePortmapper stopped;
  stopped.Running = false;
  stopped.Table[{Core, 1}] = 4000;
  EXPECT_EQ(ForgetBridgeRegistration(stopped, path, 12), 0);
  EXPECT_EQ(stopped.Lookups, 0);
  EXPECT_EQ(stopped.Lookup(Core, 1), 4000);
  EXPECT_TRUE(std::filesystem::exists(path));
  // No record: the portmapper is not asked at all.
  TFakePortmapper untouched;
  EXPECT_EQ(ForgetBridgeRegistration(untouched, dir.Path("missing"), 12), 0);
  EXPECT_EQ(untouched.Lookups, 0);
  EXPECT_TRUE(untouched.Log.empty());
}

// A portmapper that stops between calls leaves a look-up or a removal unanswered: nothing
// is known of that mapping, so the record stays, whatever was removed before it, and the
// rest waits. The next try, RetryMs later on the program's loop (not a millisecond
// before), removes what is still mapped and then the record.
TEST(BridgeRegistration, AMappingNotSeenGoneKeepsTheRecordUntilTheNextTry) {
  const struct {
    const char* Unanswered;
    int Removed;                          // at the first try
    std::uint16_t CoreAfter, AbortAfter;  // after it
    int Asked;                            // look-ups and removals, the unanswered one last
  } cases[] = {
      {"lookup 395183", 0, 4000, 4001, 1},
      {"lookup 395184", 1, 0, 4001, 3},
      {"unset 395183", 0, 4000, 4001, 2},
      {"unset 395184", 1, 0, 4001, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Unanswered);
    TTempDir dir;
    const std::string path = dir.Path("record");
    const TBridgeRegistration record{12, {{Core, 1, 4000}, {Abort, 1, 4001}}};
    ASSERT_TRUE(WriteBridgeRegistration(path, record));
    TFakePortmapper pm;
    pm.Table = {{{Core, 1}, 4000}, {{Abort, 1}, 4001}};
    pm.Unanswered = {c.Unanswered};
    const TForgetResult first = ForgetMappings(pm, record);
    EXPECT_FALSE(first.Reached);
    EXPECT_EQ(first.Removed, c.Removed);
    EXPECT_EQ(pm.Lookups + static_cast<int>(pm.Log.size()) - 1, c.Asked) << "nothing asked after it";
    EXPECT_EQ(pm.Lookup(Core, 1), c.CoreAfter);
    EXPECT_EQ(pm.Lookup(Abort, 1), c.AbortAfter);

    // The same on the program's loop, from the reaped bridge's record to its removal.
    pm.Table = {{{Core, 1}, 4000}, {{Abort, 1}, 4001}};
    pm.Unanswered = {c.Unanswered};
    FakeClock clock;
    ManualEventLoop loop(clock);
    TBridgeRegistrationCleanup cleanup(loop, pm);
    int removed = 0;
    cleanup.OnRemoved = [&](int n) { removed += n; };
    // Until the clean-up's thread has reported on the loop.
    const auto report = [&] {
      EXPECT_TRUE(UntilDoneOrStillNamed<std::size_t>(
          __FILE__, __LINE__, [&] { return !cleanup.Busy(); },
          [&] {
            loop.pumpUntil([] { return false; }, 0);
            std::this_thread::yield();
          },
          [&] { return cleanup.Pending(); }, CleanupPatience));
    };
    cleanup.Reaped(path, 12);
    report();
    EXPECT_EQ(cleanup.Pending(), 1u);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(removed, c.Removed);
    loop.pumpUntil([] { return false; }, TBridgeRegistrationCleanup::RetryMs - 1);
    EXPECT_FALSE(cleanup.Busy());
    EXPECT_EQ(cleanup.Pending(), 1u);
    loop.pumpUntil([&] { return cleanup.Busy(); }, 1);
    report();
    EXPECT_EQ(cleanup.Pending(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(pm.Lookup(Core, 1), 0);
    EXPECT_EQ(pm.Lookup(Abort, 1), 0);
  }
}

// The bridge's own record keeps a mapping whose removal the portmapper did not answer, and
// stays when the bridge ends with it, for the main program to take back.
TEST(BridgeRegistration, TheBridgesRecordKeepsAMappingItsPortmapperDidNotSeeRemoved) {
  TTempDir dir;
  const std::string path = BridgeRegistrationPath(dir.Path("presence"));
  auto inner = std::make_unique<TFakePortmapper>();
  TFakePortmapper& table = *inner;
  {
    TRecordedPortmapper recorded(std::move(inner));
    recorded.KeepRecord(path, 4321);
    ASSERT_TRUE(recorded.Set(Core, 1, 4000));
    ASSERT_TRUE(recorded.Set(Abort, 1, 4001));
    table.Unanswered = {"unset 395183"};
    EXPECT_FALSE(recorded.Unset(Core, 1));
    EXPECT_TRUE(recorded.Unset(Abort, 1));
    EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}}}));
  }
  EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}}})) << "it outlives its bridge";
}

// A mapping asked of a portmapper that stopped is on the record before it is asked and
// stays there when the call goes unanswered: the portmapper may make it once it goes on,
// after the bridge ended, and the main program's clean-up then takes it back. Refused, it
// goes from the record, as nothing will make it.
TEST(BridgeRegistration, AMappingLeftUnansweredStaysOnRecordAndIsTakenBackLater) {
  // The system's portmapper outlives the bridge's client of it.
  struct TClientOf final : IPortmapper {
    explicit TClientOf(IPortmapper& system) : System(system) {}
    bool Answers() override { return System.Answers(); }
    bool Set(std::uint32_t p, std::uint32_t v, std::uint16_t port) override { return System.Set(p, v, port); }
    bool Unset(std::uint32_t p, std::uint32_t v) override { return System.Unset(p, v); }
    std::optional<std::uint16_t> Lookup(std::uint32_t p, std::uint32_t v) override { return System.Lookup(p, v); }
    bool Ping(std::uint16_t port, std::uint32_t p, std::uint32_t v) override { return System.Ping(port, p, v); }
    bool LastCallUnanswered() const override { return System.LastCallUnanswered(); }
    IPortmapper& System;
  };
  TTempDir dir;
  const std::string path = BridgeRegistrationPath(dir.Path("presence"));
  TFakePortmapper table;
  {
    TRecordedPortmapper recorded(std::make_unique<TClientOf>(table));
    recorded.KeepRecord(path, 4321);
    table.Unanswered = {"set 395183"};
    EXPECT_FALSE(recorded.Set(Core, 1, 4000));
    EXPECT_TRUE(recorded.LastCallUnanswered());
    EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}}}));
    // What the bridge does on a failed registration: removals, unanswered too.
    table.Unanswered = {"lookup 395183"};
    EXPECT_FALSE(table.Lookup(Core, 1));
    table.Refuse = true;
    EXPECT_FALSE(recorded.Set(Abort, 1, 4001));
    EXPECT_FALSE(recorded.LastCallUnanswered());
    table.Refuse = false;
  }
  EXPECT_EQ(ReadBridgeRegistration(path), (TBridgeRegistration{4321, {{Core, 1, 4000}}})) << "it outlives its bridge";
  EXPECT_TRUE(table.Table.empty());
  table.GoOn();
  EXPECT_EQ(table.Lookup(Core, 1), 4000) << "made after the bridge ended";
  EXPECT_EQ(ForgetBridgeRegistration(table, path, 4321), 1);
  EXPECT_TRUE(table.Table.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
