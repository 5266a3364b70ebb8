// The service bench's device session: the real boot over the fake instrument, batches
// answered after their modelled time on the fake clock, abandoned batches, the status
// timer and vendor requests through the session.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/link/Device.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/BootFixture.h"
#include "tests/support/PlainScanTarget.h"
#include "tests/support/ServiceBench/LoopbackSession.h"
#include "tests/support/TaggedScanTarget.h"

namespace {

// A plain range owned by the scanner, its points at one IF bandwidth.
class TLoopbackRangeBase : public TFObject, public TPlainScanTarget<true> {
 public:
  TLoopbackRangeBase(TObject* owner, int points, double ifbw) : TFObject(owner) {
    Sender = this;
    Points.resize(static_cast<std::size_t>(points));
    for (TPlainScanPoint& point : Points) point.IFBW = ifbw;
  }
  void Init() override {}

 protected:
  // Protected, so outside code can neither delete a range nor put one on the stack; the tests make
  // them with CreateFObject and the scanner as owner.
  ~TLoopbackRangeBase() override = default;
};

// Every stored reading must answer a request of the current generation.
class TLoopbackRange : public TGenerationTagged<TLoopbackRangeBase> {
 public:
  // Starts at generation 0; a test that changes the range moves it on with Retag.
  TLoopbackRange(TObject* owner, int points, double ifbw) : TGenerationTagged(owner, points, ifbw) { Retag(0); }

 protected:
  ~TLoopbackRange() override = default;
};

// Boots the scanner module over a fake instrument and leaves the opening of the session to each
// test.
class LoopbackSessionTest : public BootBench {
 protected:
  static constexpr int Row = 6;

  // The model index, the clock and the transport are in place before DataModuleCreate runs, and
  // the session factory is set before any test calls Open.
  void SetUp() override {
    BootBench::SetUp();
    Device->SetModelIndex(Row);
    TAppContext::Instance().Attach<IClock>(&Clock);
    Fake = std::make_unique<FakeInstrument>(Loop, FakeInstrument::ForRow(Row, true));
    // The A reading echoes the source DDS word of its request, so a stored reading can be matched
    // to the request it answers.
    Fake->SetResponder([](const TCmdRequest& request) {
      TFakeReadings readings;
      readings.A = TComplex(static_cast<double>(TPointRequest::Decode(request).SourceDdsWord), 0);
      return readings;
    });
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    Module = std::make_unique<TScannerModule>();
    Module->DataModuleCreate();
    Scanner = Module->Scanner.get();
    // Called when a session is made, so SendsStatus must be set before Open. Loopback is a plain
    // pointer to a session that the factory's caller owns, and is valid only while that session
    // lives.
    Scanner->SessionFactory = [this] {
      auto session = std::make_unique<TLoopbackSession>(*Fake, Loop, Clock, LockFolder());
      session->SendsStatus = SendsStatus;
      Loopback = session.get();
      return session;
    };
  }
  // The module goes first, while the transport is still attached; the slot is then cleared so that
  // it does not keep pointing at Fake.
  void TearDown() override {
    Module.reset();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    BootBench::TearDown();
  }

  // Pumps the loop until the condition holds, within `fakeMs` of fake time.
  bool RunUntil(const std::function<bool()>& condition, std::int64_t fakeMs = 600'000) {
    // False means the pump ended for another reason, such as the fake time running out.
    return Loop.pumpUntil(condition, fakeMs) == TPumpResult::ConditionMet;
  }

  // Called by the tests and not by SetUp, so that ranges and SendsStatus can be prepared first.
  void Open() {
    Scanner->OpenSession();
    ASSERT_TRUE(Scanner->Active);
  }

  std::unique_ptr<TScannerModule> Module;
  TScanner* Scanner = nullptr;
  TLoopbackSession* Loopback = nullptr;
  bool SendsStatus = false;
};

// A round trip: DecodeIFCode must give back each bandwidth that MakeIFCode packed, from 1 Hz to 30
// kHz.
TEST(LoopbackTiming, IFCodesDecodeToTheirBandwidth) {
  for (double bandwidth : {1.0, 10.0, 30.0, 100.0, 1000.0, 3000.0, 10e3, 30e3}) {
    EXPECT_DOUBLE_EQ(TLoopbackSession::DecodeIFCode(MakeIFCode(bandwidth)), bandwidth) << bandwidth;
  }
  // A mantissa of zero stands for no bandwidth.
  EXPECT_EQ(TLoopbackSession::DecodeIFCode(0x0300), 1.0);
}

TEST(LoopbackTiming, ABatchTakesItsPointsPeriodsDelaysAndPortSwitches) {
  TPointSetupRequest setup;
  setup.IFCode = MakeIFCode(100);
  setup.DelayTicks = 200;       // 1 ms
  setup.PortSwitchTicks = 400;  // 2 ms
  const auto point = [](int index, int port) {
    TPointRequest request;
    request.Code = EncodePointCode({index, port, false});
    return request.Encode();
  };
  // At 100 Hz a point takes 10 ms plus the 1 ms delay, so three take 33 ms. In the last case the
  // port changes once, between the first and second point, which adds 2 ms for 35 ms in all.
  // Without a setup the points take 1 ms each with no delay, and control requests take no time.
  struct TCase {
    const char* Name;
    TRequestBatch Batch;
    std::int64_t Ns;
  } cases[] = {
      {"controls only", {MakeControlRequest(scInit), MakeControlRequest(scStatus)}, 0},
      {"no setup: 1 kHz", {point(0, 0), point(1, 0)}, 2'000'000},
      {"one port", {setup.Encode(), point(0, 0), point(1, 0), point(2, 0)}, 3 * 11'000'000},
      {"port switch", {setup.Encode(), point(0, 0), point(0, 1), point(1, 1)}, 3 * 11'000'000 + 2'000'000},
  };
  for (const TCase& c : cases) EXPECT_EQ(TLoopbackSession::BatchDurationNs(c.Batch), c.Ns) << c.Name;
}

TEST_F(LoopbackSessionTest, SweepsTakeTheirModelledFakeTimeAndStoreOnlyTheirOwnReplies) {
  auto* range = CreateFObject<TLoopbackRange>(Scanner, 201, 1000.0);
  Open();
  // The first cycle is waited for but not timed, so the start-up does not count in the average.
  ASSERT_TRUE(RunUntil([&] { return Scanner->CycleCount >= 1; }));
  const std::int64_t startNs = Clock.NowNs();
  const int startCycles = Scanner->CycleCount;
  ASSERT_TRUE(RunUntil([&] { return Scanner->CycleCount >= startCycles + 10; }));
  // 201 points of 1 ms each per sweep; timers round up to the next millisecond.
  const double perSweepMs = static_cast<double>(Clock.NowNs() - startNs) / 1e6 / 10;
  EXPECT_GE(perSweepMs, 201.0);
  EXPECT_LE(perSweepMs, 203.0);
  EXPECT_GE(range->Sweeps, 10);
  EXPECT_EQ(range->Stale, 0);

  // Changes in the middle of sweeps abandon the batch in flight.
  for (int generation = 1; generation <= 4; ++generation) {
    const int cycles = Scanner->CycleCount;
    // The condition never holds, so this just lets 50 ms pass, about a quarter of a 201 ms sweep,
    // to put the change in mid-sweep.
    Loop.pumpUntil([] { return false; }, 50);
    range->Retag(generation);
    range->Changed();
    // The count was taken before the 50 ms, in which one cycle may have ended; asking for two
    // makes sure that one also completes after the change.
    ASSERT_TRUE(RunUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
  }
  // Shows that batches really were abandoned; otherwise the zero stale count would prove little.
  EXPECT_GT(Loopback->Resyncs(), 0);
  EXPECT_EQ(range->Stale, 0);
}

TEST_F(LoopbackSessionTest, RepliesComeInBlocksOfAtMostAThousand) {
  CreateFObject<TLoopbackRange>(Scanner, 2500, 30e3);
  Open();
  std::vector<std::size_t> blocks;
  IScannerSession* session = Scanner->GetSession();
  // Wraps the handler already installed, so this must follow Open. The old handler is copied into
  // the lambda before the assignment and still called, or the scanner would get no replies.
  session->OnReplies = [session, &blocks, inner = session->OnReplies] {
    blocks.push_back(session->GetReplies().size());
    inner();
  };
  ASSERT_TRUE(RunUntil([&] { return Scanner->CycleCount >= 2; }));
  ASSERT_FALSE(blocks.empty());
  std::size_t total = 0;
  for (std::size_t block : blocks) {
    EXPECT_LE(block, ReplyBlockRecords);
    total += block;
  }
  // Counts 2501 records for each sweep, one more than its points.
  EXPECT_GE(total, 2u * 2501u);
  // At least one block must be full, so the upper bound is really reached.
  EXPECT_EQ(*std::max_element(blocks.begin(), blocks.end()), ReplyBlockRecords);
}

TEST_F(LoopbackSessionTest, StatusEveryTenSecondsReadsTheTemperatureSource) {
  SendsStatus = true;
  // Rises by 0.01 degree for each second of fake time, so a reading tells when it was taken.
  Fake->SetTemperatureSource([this] { return 20.0 + static_cast<double>(Clock.NowNs()) / 1e9 / 100; });
  Open();
  const std::int64_t upNs = Clock.NowNs();
  // Walks each logged bulk write record by record and compares the 16-bit little-endian code at
  // the start of each; an incomplete record at the end is not read.
  const auto statuses = [&] {
    int count = 0;
    for (const TFakeCall& call : Fake->Log()) {
      if (call.Kind != TFakeCall::BulkWrite) continue;
      for (std::size_t at = 0; at + CmdRecordSize <= call.Data.size(); at += CmdRecordSize) {
        if (GetLE16(&call.Data[at]) == scStatus) ++count;
      }
    }
    return count;
  };
  const int before = statuses();
  Loop.pumpUntil([] { return false; }, 35'000);
  // Status requests due 10, 20 and 30 seconds after the opening fall within the 35; the fourth
  // would come at 40.
  EXPECT_EQ(statuses() - before, 3);
  const double expected = 20.0 + static_cast<double>(upNs + 30'000'000'000) / 1e9 / 100;
  // The last status, at 30 seconds, reads 0.3 above the value at the opening. The tolerance is
  // smaller than that, so a temperature left from the opening would fail.
  EXPECT_NEAR(Scanner->Temperature, expected, 0.25);
}

TEST_F(LoopbackSessionTest, ARejectedVendorRequestStopsTheSession) {
  CreateFObject<TLoopbackRange>(Scanner, 11, 1000.0);
  Open();
  int stopped = 0;
  IScannerSession* session = Scanner->GetSession();
  // Counts the stop and passes it on; the earlier handler may be empty, and calling an empty
  // std::function would throw.
  session->OnSessionStopped = [&stopped, inner = session->OnSessionStopped] {
    ++stopped;
    if (inner) inner();
  };
  ASSERT_TRUE(RunUntil([&] { return Scanner->CycleCount >= 1; }));
  std::uint8_t bytes[16] = {};
  EXPECT_EQ(Scanner->ReadEEPROM(0, bytes), 16);
  Fake->RejectVendorRequest(vrEepromRead);
  EXPECT_EQ(Scanner->ReadEEPROM(0, bytes), 0);
  // Checked without pumping the loop: the stop is reported during the failed read itself, and
  // once.
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(Scanner->Active);
  // Nothing is answered after the stop.
  const int cycles = Scanner->CycleCount;
  // A sweep of 11 points at 1 ms would complete some 900 times in these ten seconds if the session
  // still ran.
  Loop.pumpUntil([] { return false; }, 10'000);
  EXPECT_EQ(Scanner->CycleCount, cycles);
}

}  // namespace
