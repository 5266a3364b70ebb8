#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "engine/link/IoThreads.h"
#include "platform/DemoTransport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// Keeps a broken build from hanging; the test never measures time with it.
constexpr auto Patience = std::chrono::seconds(60);

// A point sweep over port 1 and port 2 with its setup and closing requests, n in all.
TRequestBatch Sweep(int n, int firstIndex) {
  TRequestBatch batch;
  batch.push_back(MakeControlRequest(scInit));
  batch.push_back(MakeControlRequest(scStatus));
  for (int i = 0; static_cast<int>(batch.size()) < n - 1; ++i) {
    TPointRequest point;
    point.Code = EncodePointCode({(firstIndex + i) & MaxPointCodeIndex, i % 2, false});
    batch.push_back(point.Encode());
  }
  TPointRequest last;
  batch.push_back(MakeEndOfBatchRequest(last));
  return batch;
}

std::vector<std::uint16_t> Codes(const TRequestBatch& batch) {
  std::vector<std::uint16_t> codes;
  for (const TCmdRequest& request : batch) codes.push_back(request.Code());
  return codes;
}

// The demo instrument under the session's reader and writer, its replies gathered on the
// loop thread as the scanner would take them.
class DemoSessionTest : public ::testing::Test {
 protected:
  DemoSessionTest() {
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    TDemoSetup setup;
    setup.MinFrequency = 3e5;
    setup.MaxFrequency = 3.2e9;
    setup.GetEmulationPoint = [](std::uint16_t code, TEmulationPoint& point) {
      if (IsControlCode(code)) return false;
      point = {3e5 + 1e6 * (code & MaxPointCodeIndex), 0.0, (code >> 14) & 3, 30'000};
      return true;
    };
    Demo = std::make_unique<TDemoTransport>(Loop, Clock, setup);
    // The session's own handle, opened by the probe before the threads start.
    EXPECT_TRUE(Demo->OpenDevice("Ezusb-0", SessionHandle));
    Reader = std::make_unique<TInThread>(*Demo, "Ezusb-0", Sender);
    Writer = std::make_unique<TOutThread>(*Demo, "Ezusb-0", Sender);
    EXPECT_TRUE(Reader->Start());
    EXPECT_TRUE(Writer->Start());
  }
  ~DemoSessionTest() override {
    Writer->Stop();
    Reader->Stop();
  }

  void OnEvent(int message, int) {
    if (message == WM_SCANNER_IOERROR) ++IOErrors;
    if (message != WM_SCANNER_REPLIES) return;
    ++Notices;
    std::lock_guard lock(Reader->Lock());
    for (const TCmdReply& reply : Reader->Replies().Replies()) Received.push_back(reply.Code());
    Reader->Replies().Clear();
  }

  // Handles the reader's events until `count` replies have come.
  bool AwaitReplies(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (Received.size() < count && std::chrono::steady_clock::now() < deadline) {
      Loop.pumpUntil([] { return false; }, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Received.size() >= count;
  }

  void Queue(TRequestBatch batch) {
    Writer->QueueBatch(MakeBatch(std::move(batch)));
    Writer->Wake();
  }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  std::unique_ptr<TDemoTransport> Demo;
  TUsbHandle SessionHandle = NoUsbHandle;
  std::vector<std::uint16_t> Received;
  int IOErrors = 0;
  int Notices = 0;
  TSessionReceiver Receiver{&Loop, [this](int message, int wParam) { OnEvent(message, wParam); }};
  TSessionSender Sender = Receiver.Connect();
  std::unique_ptr<TInThread> Reader;
  std::unique_ptr<TOutThread> Writer;
};

TEST_F(DemoSessionTest, EveryRequestOfQueuedBatchesComesBackAsOneReplyInOrder) {
  // Batches of one request, of many and of more than one bulk write.
  const TRequestBatch batches[] = {Sweep(1, 0), Sweep(201, 0), Sweep(2500, 300)};
  std::vector<std::uint16_t> expected;
  for (const TRequestBatch& batch : batches) {
    const std::vector<std::uint16_t> codes = Codes(batch);
    expected.insert(expected.end(), codes.begin(), codes.end());
    Queue(batch);
  }
  ASSERT_TRUE(AwaitReplies(expected.size()));
  EXPECT_EQ(Received, expected);
  EXPECT_EQ(IOErrors, 0);
}

// The demo hands over one reply per read, as fast as the threads run: however many replies
// gather before the loop thread looks, one notice waits for them, and it takes them all.
TEST_F(DemoSessionTest, RepliesGatheredBetweenTwoLooksAreAnnouncedByOneNotice) {
  const auto queued = [this] {
    std::lock_guard lock(Reader->Lock());
    return Reader->Replies().Replies().size();
  };
  const auto awaitQueued = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (queued() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return queued() == count;
  };
  for (const int n : {201, 1000}) {
    SCOPED_TRACE(n);
    Received.clear();
    Notices = 0;
    Queue(Sweep(n, 0));
    ASSERT_TRUE(awaitQueued(static_cast<std::size_t>(n)));
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(Notices, 1);
    EXPECT_EQ(Received.size(), static_cast<std::size_t>(n));
    // Nothing more was posted for them.
    EXPECT_FALSE(Loop.hasPendingPosts());
  }
}

// What the session does when it abandons a sweep in flight: the reader starts dropping,
// the instrument is told the counter, the write is cancelled and the queue replaced by the
// marker and a fresh sweep. Only the fresh sweep's replies arrive, behind the echo of the
// one control request kept: the init at the head of the abandoned sweep was in the chunk
// being written, which the instrument may or may not have taken, so it goes again.
TEST_F(DemoSessionTest, AfterAResynchronisationOnlyTheRepliesOfTheNewRequestsArrive) {
  Queue(Sweep(20000, 0));
  ASSERT_TRUE(AwaitReplies(100));

  const std::uint16_t counter = Reader->BeginResync();
  // Everything gathered so far came before; the reader's queue is empty now.
  const std::size_t before = Received.size();
  int transferred = 0;
  const TVendorRequest resync = ResyncRequest(counter);
  ASSERT_TRUE(Demo->VendorRequest(SessionHandle, TUsbDirection::Out, resync.Request, resync.Value, resync.Index, {},
                                  transferred));
  const TRequestBatch fresh = Sweep(300, 7000);
  {
    std::lock_guard lock(Writer->Lock());
    const TKeptRequests kept = KeepControlRequests(Writer->Abandon());
    for (TSharedBatch& batch : ResyncBatches(counter, kept)) Writer->QueueBatch(std::move(batch));
    Writer->QueueBatch(MakeBatch(fresh));
  }
  Writer->Wake();
  std::vector<std::uint16_t> expected = Codes(fresh);
  expected.insert(expected.begin(), scInit);
  ASSERT_TRUE(AwaitReplies(before + expected.size()));
  const std::vector<std::uint16_t> after(Received.begin() + static_cast<std::ptrdiff_t>(before), Received.end());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(IOErrors, 0);
}

}  // namespace
