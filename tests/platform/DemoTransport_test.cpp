#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "platform/DemoTransport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

using TRecord = std::array<std::uint8_t, 32>;

// A fake clock that remembers every sleep; sleeps come from the writer's thread.
class SleepRecordingClock : public FakeClock {
 public:
  void SleepMs(std::int64_t ms) override {
    std::lock_guard lock(Mutex);
    Recorded.push_back(ms);
    FakeClock::SleepMs(ms);
  }
  std::vector<std::int64_t> Sleeps() const {
    std::lock_guard lock(Mutex);
    return Recorded;
  }

 private:
  mutable std::mutex Mutex;
  std::vector<std::int64_t> Recorded;
};

TRecord Request(std::uint16_t code, std::uint16_t word2 = 0) {
  TRecord r{};
  r[0] = static_cast<std::uint8_t>(code);
  r[1] = static_cast<std::uint8_t>(code >> 8);
  r[2] = static_cast<std::uint8_t>(word2);
  r[3] = static_cast<std::uint8_t>(word2 >> 8);
  return r;
}

std::uint16_t Word(const TRecord& r, std::size_t at) { return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8)); }

float Single(const TRecord& r, std::size_t at) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(r[at + i]) << (8 * i);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The four table values of a point reply (A, then B) and its reference reading.
std::array<double, 4> Readings(const TRecord& r) {
  return {Single(r, 2), Single(r, 6), Single(r, 10), Single(r, 14)};
}

const TUsbDeviceIds Cold{0xFFF0, 0x0716, 0x0020};
const TUsbDeviceIds Warm{0xFFF0, 0x0716, 0x0021};

// Lines at 100, 200 and 300 Hz; columns 5-8 differ from 1-4 so a wrong half shows.
const char* const ThreeLines =
    "+1.0E-1 +2.0E-1 +3.0E-1 +4.0E-1 +5.0E-1 +6.0E-1 +7.0E-1 +8.0E-1\n"
    "+3.0E-1 +4.0E-1 +5.0E-1 +6.0E-1 -5.0E-1 -6.0E-1 -7.0E-1 -8.0E-1\n"
    "-1.0E-1 -2.0E-1 -3.0E-1 -4.0E-1 +1.0E-1 +1.0E-1 +1.0E-1 +1.0E-1\n";

class DemoTransportTest : public ::testing::Test {
 protected:
  explicit DemoTransportTest(const char* table = ThreeLines) : TableText(table) {
    Entry = {TDemoTable::ResourceName, reinterpret_cast<const unsigned char*>(TableText.data()), TableText.size()};
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(&Entry, 1));
  }

  // A transport whose look-up answers the points set in `Points` (read-only once writes run).
  void Make() {
    TDemoSetup setup;
    setup.ColdIds = Cold;
    setup.WarmIds = Warm;
    setup.MinFrequency = 100;
    setup.MaxFrequency = 300;
    setup.GetEmulationPoint = [this](std::uint16_t code, TEmulationPoint& point) {
      ++LookUps;
      const auto found = Points.find(code);
      if (found == Points.end()) return false;
      point = found->second;
      return true;
    };
    Transport = std::make_unique<TDemoTransport>(Loop, Clock, setup);
    ASSERT_TRUE(Transport->OpenDevice("Ezusb-0", Handle));
  }

  // One request written and its reply read, on this thread.
  TRecord Exchange(const TRecord& request) {
    const TUsbTransfer written = Transport->BulkWrite(Handle, request);
    EXPECT_TRUE(written.Ok());
    EXPECT_EQ(written.Bytes, 32u);
    TRecord reply{};
    const TUsbTransfer read = Transport->BulkRead(Handle, reply);
    EXPECT_TRUE(read.Ok());
    EXPECT_EQ(read.Bytes, 32u);
    return reply;
  }
  TRecord Exchange(std::uint16_t code, std::uint16_t word2 = 0) { return Exchange(Request(code, word2)); }

  void Resync(std::uint16_t counter) {
    int transferred = -1;
    std::array<std::uint8_t, 0> none{};
    ASSERT_TRUE(Transport->VendorRequest(Handle, TUsbDirection::Out, 6, counter, 0, none, transferred));
  }

  std::string TableText;
  TResourceEntry Entry{};
  SleepRecordingClock Clock;
  ManualEventLoop Loop{Clock};
  std::map<std::uint16_t, TEmulationPoint> Points;
  std::atomic<int> LookUps{0};
  std::unique_ptr<TDemoTransport> Transport;
  TUsbHandle Handle = NoUsbHandle;
};

TEST_F(DemoTransportTest, ShowsColdIdsUntilTheFirmwareLoadAndWarmIdsAfter) {
  Make();
  EXPECT_TRUE(Transport->IsEmulation());
  EXPECT_TRUE(Transport->CheckDriver(Handle));
  TUsbDeviceIds ids;
  ASSERT_TRUE(Transport->ReadDeviceIds(Handle, ids));
  EXPECT_EQ(ids, Cold);
  Transport->MarkFirmwareLoaded();
  TUsbHandle second = NoUsbHandle;
  ASSERT_TRUE(Transport->OpenDevice("Ezusb-0", second));
  EXPECT_NE(second, Handle);
  ASSERT_TRUE(Transport->ReadDeviceIds(second, ids));
  EXPECT_EQ(ids, Warm);

  Transport->CloseDevice(second);
  EXPECT_FALSE(Transport->CheckDriver(second));
  EXPECT_FALSE(Transport->ReadDeviceIds(second, ids));
  EXPECT_TRUE(Transport->CheckDriver(Handle));
}

TEST_F(DemoTransportTest, ArrivesTwiceOneSecondAfterTheFirstOpenAndNeverAgain) {
  int notices = 0;
  TDemoSetup setup;
  setup.ColdIds = Cold;
  setup.WarmIds = Warm;
  Transport = std::make_unique<TDemoTransport>(Loop, Clock, setup);
  Transport->SetDeviceTreeChanged([&] { ++notices; });
  const std::int64_t opened = Clock.NowMs();
  ASSERT_TRUE(Transport->OpenDevice("Ezusb-0", Handle));

  Loop.pumpUntil([] { return false; }, 999);
  Loop.pumpUntil([] { return false; }, 0);
  EXPECT_EQ(Clock.NowMs() - opened, 999);
  EXPECT_EQ(notices, 0);
  Loop.pumpUntil([] { return false; }, 1);
  Loop.pumpUntil([] { return false; }, 0);
  EXPECT_EQ(notices, 2);

  // Later opens (the probe's, the threads') start no new arrival.
  TUsbHandle again = NoUsbHandle;
  ASSERT_TRUE(Transport->OpenDevice("Ezusb-0", again));
  Loop.pumpUntil([] { return false; }, 5000);
  EXPECT_EQ(notices, 2);
}

// Like the instrument, the demo returns after every firmware load; a load while an arrival
// is due (the first open's, or a load repeated) adds none.
TEST_F(DemoTransportTest, ArrivesAgainOneSecondAfterEachLaterFirmwareLoad) {
  int notices = 0;
  Make();
  Transport->SetDeviceTreeChanged([&] { ++notices; });
  Transport->MarkFirmwareLoaded();
  Loop.pumpUntil([] { return false; }, 5000);
  EXPECT_EQ(notices, 2);

  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    const std::int64_t loaded = Clock.NowMs();
    Transport->MarkFirmwareLoaded();
    Loop.pumpUntil([] { return false; }, 500);
    Transport->MarkFirmwareLoaded();
    Loop.pumpUntil([] { return false; }, 499);
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(notices, 2 * load);
    Loop.pumpUntil([&] { return notices == 2 * load + 2; }, 1);
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(Clock.NowMs() - loaded, 1000);
    Loop.pumpUntil([] { return false; }, 5000);
    EXPECT_EQ(notices, 2 * load + 2);
  }
}

TEST_F(DemoTransportTest, AnArrivalAfterTheTransportIsGoneReachesNobody) {
  int notices = 0;
  Make();
  Transport->SetDeviceTreeChanged([&] { ++notices; });
  Transport.reset();
  Loop.pumpUntil([] { return false; }, 2000);
  EXPECT_EQ(notices, 0);
}

TEST_F(DemoTransportTest, AnswersVendorRequestsLikeTheInstrument) {
  Make();
  struct Case {
    const char* Name;
    TUsbDirection Direction;
    std::uint8_t Request;
    std::size_t Length;
    int Transferred;
    std::string Data;  // what the buffer holds afterwards (filled with 'x' before)
  };
  const Case cases[] = {
      {"serial number", TUsbDirection::In, 3, 8, 8, "00000007"},
      {"other EEPROM length", TUsbDirection::In, 3, 4, 0, "xxxx"},
      {"EEPROM block", TUsbDirection::In, 3, 1024, 0, std::string(1024, 'x')},
      {"DSP read", TUsbDirection::In, 2, 8, 0, "xxxxxxxx"},
      {"EEPROM write", TUsbDirection::Out, 5, 8, 0, "xxxxxxxx"},
      {"write enable", TUsbDirection::Out, 11, 0, 0, ""},
      {"DSP start", TUsbDirection::Out, 10, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data(c.Length, 'x');
    int transferred = -1;
    EXPECT_TRUE(Transport->VendorRequest(Handle, c.Direction, c.Request, 0xFFC8, 2, data, transferred)) << c.Name;
    EXPECT_EQ(transferred, c.Transferred) << c.Name;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.Data) << c.Name;
  }
  std::vector<std::uint8_t> data(8);
  int transferred = -1;
  EXPECT_FALSE(Transport->VendorRequest(Handle + 100, TUsbDirection::In, 3, 0, 0, data, transferred));
  EXPECT_EQ(transferred, 0);
}

TEST_F(DemoTransportTest, PointTimeGathersAndIsSleptInPiecesAboveTwentyMilliseconds) {
  Points[5] = {150, 0.0, 0, 10'000};
  Make();
  // 201 points of 0.1 ms + 1.18 / 10 kHz = 0.218 ms each: 20 ms slept after points 92 and
  // 184, 3.7 ms kept.
  for (int i = 0; i < 201; ++i) Exchange(5);
  EXPECT_EQ(Clock.Sleeps(), (std::vector<std::int64_t>{20, 20}));
  // The kept time counts: 74 more points stay below the threshold, the 75th passes it.
  for (int i = 0; i < 74; ++i) Exchange(5);
  EXPECT_EQ(Clock.Sleeps().size(), 2u);
  Exchange(5);
  EXPECT_EQ(Clock.Sleeps(), (std::vector<std::int64_t>{20, 20, 20}));
}

TEST_F(DemoTransportTest, ControlRequestsAndBadSettingsAddNoTimeAndLongPointsSleepTruncated) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Points[1] = {150, 0.0, 0, 0.0};      // zero bandwidth
  Points[2] = {150, nan, 0, 1000};     // delay not a number
  Points[3] = {150, inf, 0, 1000};     // endless delay
  Points[4] = {150, -1.0, 0, 1000};    // negative time
  Points[5] = {150, 0.0, 0, -inf};     // negative bandwidth
  Points[6] = {150, 0.0215, 0, 10'000};  // 21.8 ms in one point
  Make();
  for (int round = 0; round < 100; ++round) {
    for (std::uint16_t code : {0xFFFF, 0xFFFE, 0xFFFC, 0xFFF4, 0xFFF2, 1, 2, 3, 4, 5, 0x3FFF}) Exchange(code);
  }
  EXPECT_TRUE(Clock.Sleeps().empty());
  Exchange(6);
  EXPECT_EQ(Clock.Sleeps(), (std::vector<std::int64_t>{21}));
}

TEST_F(DemoTransportTest, RequestsWhileAResynchronisationIsPendingCostNothingUntilItsMarker) {
  Points[7] = {150, 0.0, 0, 10'000};
  Make();
  for (int i = 0; i < 50; ++i) Exchange(7);  // 10.9 ms kept
  Resync(3);
  for (int i = 0; i < 300; ++i) Exchange(7);
  Exchange(0xFFFB, 2);  // a marker of an older resynchronisation ends nothing
  for (int i = 0; i < 300; ++i) Exchange(7);
  EXPECT_TRUE(Clock.Sleeps().empty());
  Exchange(0xFFFB, 3);
  // The time kept before the resynchronisation went with it: 91 points stay below 20 ms.
  for (int i = 0; i < 91; ++i) Exchange(7);
  EXPECT_TRUE(Clock.Sleeps().empty());
  Exchange(7);
  EXPECT_EQ(Clock.Sleeps(), (std::vector<std::int64_t>{20}));
}

TEST_F(DemoTransportTest, ControlRepliesCarryTheMarkerCounterAndTheTemperature) {
  Make();
  Resync(0x1234);
  const TRecord marker = Exchange(0xFFFB, 0x1234);
  EXPECT_EQ(Word(marker, 0), 0xFFFB);
  EXPECT_EQ(Word(marker, 2), 0x1234);
  // An older marker still in the stream gets its own counter back, so the reader keeps
  // dropping until the newest marker's reply.
  Resync(0x1235);
  EXPECT_EQ(Word(Exchange(0xFFFB, 0x1234), 2), 0x1234);

  const TRecord status = Exchange(0xFFF4);
  EXPECT_EQ(Word(status, 0), 0xFFF4);
  EXPECT_EQ(status[2], 45);
  EXPECT_EQ(status[3], 0);
  for (std::uint16_t code : {0xFFFF, 0xFFFE, 0xFFFC, 0xFFF5, 0xFFF3, 0xFFF2, 0xFF00}) {
    TRecord expected{};
    expected[0] = static_cast<std::uint8_t>(code);
    expected[1] = static_cast<std::uint8_t>(code >> 8);
    EXPECT_EQ(Exchange(code, 0xABCD), expected) << std::hex << code;
  }
}

TEST_F(DemoTransportTest, PointRepliesFollowTheTableForTheSourcePortWithinTheNoise) {
  constexpr double IFBW = 10'000;
  // The noise's bound plus the single-precision rounding of values below one.
  const double tolerance = 2.5e-8 * IFBW + 1e-7;
  struct Case {
    std::uint16_t Code;
    TEmulationPoint Point;
    std::array<double, 4> Expected;
  };
  const Case cases[] = {
      {0x0000, {100, 0, 0, IFBW}, {0.1, 0.2, 0.3, 0.4}},       // at the first line
      {0x0001, {200, 0, 0, IFBW}, {0.3, 0.4, 0.5, 0.6}},       // at the middle line
      {0x0002, {300, 0, 0, IFBW}, {-0.1, -0.2, -0.3, -0.4}},   // at the last line
      {0x0003, {150, 0, 0, IFBW}, {0.2, 0.3, 0.4, 0.5}},       // midway
      {0x0004, {250, 0, 0, IFBW}, {0.1, 0.1, 0.1, 0.1}},       // midway, upper pair
      {0x0005, {20, 0, 0, IFBW}, {0.1, 0.2, 0.3, 0.4}},        // below the first line
      {0x0006, {9e9, 0, 0, IFBW}, {-0.1, -0.2, -0.3, -0.4}},   // above the last line
      {0x4007, {100, 0, 1, IFBW}, {0.5, 0.6, 0.7, 0.8}},       // port 2 as source
      {0x8008, {150, 0, 2, IFBW}, {0.0, 0.0, 0.0, 0.0}},       // second offset pass kind
      {0xC009, {300, 0, 3, IFBW}, {0.1, 0.1, 0.1, 0.1}},       // both bits
      {0xC00A, {1, 0, 3, IFBW}, {0.5, 0.6, 0.7, 0.8}},
  };
  for (const Case& c : cases) Points[c.Code] = c.Point;
  Make();
  for (const Case& c : cases) {
    const TRecord reply = Exchange(c.Code);
    EXPECT_EQ(Word(reply, 0), c.Code);
    const std::array<double, 4> got = Readings(reply);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.Expected[k], tolerance) << std::hex << c.Code << " value " << k;
    EXPECT_EQ(Single(reply, 18), 1.0f);
    EXPECT_EQ(Single(reply, 22), 0.0f);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 26, reply.end()), std::vector<std::uint8_t>(6, 0));
  }
}

TEST_F(DemoTransportTest, NoiseScalesWithTheBandwidthAndStaysWithinItsBound) {
  struct Case {
    std::uint16_t Code;
    double IFBW;
  };
  // The noise's full width is 5e-8 x IFBW; at 1 Hz it is below single precision.
  const Case cases[] = {{1, 1'000}, {2, 30'000}};
  for (const Case& c : cases) Points[c.Code] = {100, 0, 0, c.IFBW};
  Make();
  for (const Case& c : cases) {
    const double bound = 2.5e-8 * c.IFBW;
    double largest = 0;
    for (int i = 0; i < 400; ++i) {
      const std::array<double, 4> got = Readings(Exchange(c.Code));
      const std::array<double, 4> expected = {0.1, 0.2, 0.3, 0.4};
      for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(got[k] - static_cast<float>(expected[k])));
    }
    EXPECT_LE(largest, bound * 1.01 + 3e-8) << c.IFBW;
    EXPECT_GE(largest, bound * 0.8) << c.IFBW;
  }
}

TEST_F(DemoTransportTest, AFailedLookUpKeepsTheLastPointSettings) {
  Points[1] = {300, 0, 1, 10'000};
  Make();
  Exchange(1);
  // Index 2 is beyond the range being swept: the reply is made from the last point found.
  const std::array<double, 4> got = Readings(Exchange(2));
  const std::array<double, 4> expected = {0.1, 0.1, 0.1, 0.1};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 3e-4) << k;
}

class EmptyDemoTableTest : public DemoTransportTest {
 protected:
  EmptyDemoTableTest() : DemoTransportTest("no numbers here\n") {}
};

TEST_F(EmptyDemoTableTest, PointRepliesHoldOnlyTheirCode) {
  Points[3] = {150, 0, 0, 10'000};
  Make();
  EXPECT_TRUE(Transport->Table().Empty());
  TRecord expected{};
  expected[0] = 3;
  EXPECT_EQ(Exchange(3), expected);
}

TEST_F(DemoTransportTest, AnAbortReleasesAWaitingReadOrWriteWithoutMakingOrDroppingAReply) {
  Points[1] = {100, 0, 0, 1000};
  Make();
  // The abort may come before the transfer waits; abort until it lets go.
  const auto abortUntilReleased = [this](int pipe, std::thread& transfer) {
    std::atomic<bool> done{false};
    std::thread aborter([&] {
      while (!done) {
        Transport->AbortPipe(Handle, pipe);
        std::this_thread::yield();
      }
    });
    transfer.join();
    done = true;
    aborter.join();
  };
  // A read with nothing written waits until aborted.
  TUsbTransfer read;
  TRecord reply{};
  std::thread reader([&] { read = Transport->BulkRead(Handle, reply); });
  abortUntilReleased(UsbInPipe, reader);
  EXPECT_EQ(read.Status, TUsbStatus::Cancelled);
  EXPECT_EQ(read.Bytes, 0u);
  EXPECT_EQ(reply, TRecord{});

  // Three requests: the first is taken, the second waits for the slot until aborted.
  std::vector<std::uint8_t> batch;
  for (std::uint16_t code : {1, 0xFFF4, 0xFFFF}) {
    const TRecord r = Request(code);
    batch.insert(batch.end(), r.begin(), r.end());
  }
  TUsbTransfer written;
  std::thread writer([&] { written = Transport->BulkWrite(Handle, batch); });
  abortUntilReleased(UsbOutPipe, writer);
  EXPECT_EQ(written.Status, TUsbStatus::Cancelled);
  EXPECT_EQ(written.Bytes, 32u);

  // The request taken still gets its reply, then the rest once written again.
  TRecord first{};
  ASSERT_TRUE(Transport->BulkRead(Handle, first).Ok());
  EXPECT_EQ(Word(first, 0), 1);
  EXPECT_EQ(Word(Exchange(0xFFF4), 0), 0xFFF4);
  EXPECT_EQ(Word(Exchange(0xFFFF), 0), 0xFFFF);
}

TEST_F(DemoTransportTest, AnAbortWithNothingWaitingIsNotKeptForTheNextTransfer) {
  Make();
  EXPECT_TRUE(Transport->AbortPipe(Handle, UsbOutPipe));
  EXPECT_TRUE(Transport->AbortPipe(Handle, UsbInPipe));
  EXPECT_FALSE(Transport->AbortPipe(Handle, 2));
  EXPECT_FALSE(Transport->AbortPipe(Handle + 100, UsbInPipe));
  EXPECT_EQ(Word(Exchange(0xFFFE), 0), 0xFFFE);
}

TEST_F(DemoTransportTest, AtShutdownAWaitingReadReturnsCancelled) {
  Make();
  TUsbTransfer read{TUsbStatus::Ok, 99};
  TRecord reply{};
  std::thread reader([&] { read = Transport->BulkRead(Handle, reply); });
  Loop.requestShutdown();
  reader.join();
  EXPECT_EQ(read.Status, TUsbStatus::Cancelled);
  EXPECT_EQ(read.Bytes, 0u);
}

TEST_F(DemoTransportTest, TransfersOnAClosedHandleOrIntoATooSmallBufferFail) {
  Make();
  std::array<std::uint8_t, 31> small{};
  EXPECT_EQ(Transport->BulkRead(Handle, small).Status, TUsbStatus::Failed);
  const TRecord r = Request(0xFFF4);
  EXPECT_EQ(Transport->BulkWrite(Handle + 100, r).Status, TUsbStatus::Failed);
  TRecord reply{};
  EXPECT_EQ(Transport->BulkRead(Handle + 100, reply).Status, TUsbStatus::Failed);
  // The failed calls took nothing: the next exchange is in step.
  EXPECT_EQ(Word(Exchange(0xFFFE), 0), 0xFFFE);
}

TEST_F(DemoTransportTest, AReadWhoseBufferHoldsManyRecordsStillGetsOneReply) {
  Make();
  std::vector<std::uint8_t> batch;
  for (std::uint16_t code : {0xFFFE, 0xFFF4}) {
    const TRecord r = Request(code);
    batch.insert(batch.end(), r.begin(), r.end());
  }
  std::vector<std::uint8_t> block(32000, 0xEE);
  std::vector<std::uint16_t> codes;
  std::thread reader([&] {
    for (int i = 0; i < 2; ++i) {
      const TUsbTransfer read = Transport->BulkRead(Handle, block);
      EXPECT_TRUE(read.Ok());
      EXPECT_EQ(read.Bytes, 32u);
      codes.push_back(static_cast<std::uint16_t>(block[0] | (block[1] << 8)));
    }
  });
  EXPECT_TRUE(Transport->BulkWrite(Handle, batch).Ok());
  reader.join();
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0xFFFE, 0xFFF4}));
}

// Aborts of both pipes and resynchronisations fired at random while batches stream through:
// whatever the writer was told it sent is answered exactly once, in order, and every
// marker gets its own reply.
TEST_F(DemoTransportTest, UnderAbortsEveryRequestTakenGetsExactlyOneReplyInOrder) {
  for (std::uint16_t code = 0; code < 64; ++code) Points[code] = {100.0 + code, 0, code & 1, 30'000};
  Make();
  std::mt19937 random(12345);
  std::vector<std::vector<std::uint8_t>> batches;
  std::uint16_t counter = 0;
  for (int b = 0; b < 300; ++b) {
    std::vector<std::uint8_t> batch;
    const int size = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < size; ++i) {
      const std::uint32_t pick = random() % 10;
      const TRecord r = pick == 0 ? Request(0xFFFB, ++counter) : pick == 1 ? Request(0xFFF4) : Request(random() % 64);
      batch.insert(batch.end(), r.begin(), r.end());
    }
    batches.push_back(std::move(batch));
  }

  std::vector<std::pair<std::uint16_t, std::uint16_t>> taken, replied;  // code, and a marker's counter
  std::atomic<bool> writerDone{false}, readerDone{false};
  std::atomic<std::size_t> takenCount{0};
  std::atomic<int> cancelledWrites{0}, cancelledReads{0};

  std::thread writer([&] {
    for (const auto& batch : batches) {
      const TUsbTransfer result = Transport->BulkWrite(Handle, batch);
      if (result.Status == TUsbStatus::Cancelled) ++cancelledWrites;
      EXPECT_NE(result.Status, TUsbStatus::Failed);
      EXPECT_EQ(result.Bytes % 32, 0u);
      // Like a resynchronisation, the writer drops what was not taken.
      for (std::size_t at = 0; at < result.Bytes; at += 32) {
        const std::uint16_t code = static_cast<std::uint16_t>(batch[at] | (batch[at + 1] << 8));
        const std::uint16_t word2 = static_cast<std::uint16_t>(batch[at + 2] | (batch[at + 3] << 8));
        taken.emplace_back(code, code == 0xFFFB ? word2 : 0);
      }
      takenCount = taken.size();
    }
    writerDone = true;
  });
  std::thread reader([&] {
    std::vector<std::uint8_t> block(32000);
    while (!(writerDone && replied.size() == takenCount)) {
      const TUsbTransfer result = Transport->BulkRead(Handle, block);
      if (result.Status == TUsbStatus::Cancelled) {
        ++cancelledReads;
        continue;
      }
      if (!result.Ok() || result.Bytes != 32u) {
        ADD_FAILURE() << "read failed";
        break;
      }
      const std::uint16_t code = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
      const std::uint16_t word2 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
      replied.emplace_back(code, code == 0xFFFB ? word2 : 0);
    }
    readerDone = true;
  });
  std::thread aborter([&] {
    std::mt19937 own(777);
    std::uint16_t resyncs = 0;
    while (!writerDone) {
      const std::uint32_t pick = own() % 8;
      if (pick < 3) {
        Transport->AbortPipe(Handle, UsbOutPipe);
      } else if (pick < 6) {
        Transport->AbortPipe(Handle, UsbInPipe);
      } else {
        int transferred = 0;
        std::array<std::uint8_t, 0> none{};
        Transport->VendorRequest(Handle, TUsbDirection::Out, 6, ++resyncs, 0, none, transferred);
      }
      std::this_thread::yield();
    }
  });
  writer.join();
  aborter.join();
  // The reader may be waiting for a reply that never comes once everything is answered.
  while (!readerDone) {
    Transport->AbortPipe(Handle, UsbInPipe);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(replied, taken);
  EXPECT_GT(taken.size(), 0u);
  // The aborts did reach the transfers (else the test proved nothing).
  EXPECT_GT(cancelledWrites + cancelledReads, 0);
}

}  // namespace
