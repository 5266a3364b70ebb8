/*
 * Drives the writer and reader threads against a fake pipe that can fail, block or cut short a
 * transfer on request. Queued batches leave the writer as chunks that the fake records, and blocks
 * pushed into the fake come out in the reader's reply queue. Both threads report through a session
 * sender, whose events wait in a manual loop until the test pumps it, so handlers run on the
 * test's thread. Tests synchronise by waiting for a state of the fake, and arm a fault before the
 * transfer it is meant for can start. While the reader runs, its queue is read under its lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/link/IoThreads.h"
#include "tests/engine/link/session/PipeFake.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

using TEvent = std::pair<int, int>;  // message, wParam
const TEvent RepliesEvent{WM_SCANNER_REPLIES, 1};
const TEvent ReaderError{WM_SCANNER_IOERROR, IOErrorOfReader};
const TEvent WriterError{WM_SCANNER_IOERROR, IOErrorOfWriter};

TRequestBatch Points(int count, int first = 0) {
  TRequestBatch batch;
  for (int i = 0; i < count; ++i) {
    TPointRequest point;
    // The code wraps at 14 bits, which also keeps it below the control codes, while LoPllWord
    // keeps the full number. Request 16384 has code 0 but LoPllWord 16384, so it still differs
    // from request 0.
    point.Code = static_cast<std::uint16_t>((first + i) & 0x3FFF);
    point.LoPllWord = static_cast<std::uint32_t>(first + i);
    batch.push_back(point.Encode());
  }
  return batch;
}

TRequestBatch Concat(std::initializer_list<TRequestBatch> parts) {
  TRequestBatch all;
  for (const TRequestBatch& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class IoThreadsTest : public ::testing::Test {
 protected:
  // A test may start just one thread, so either pointer can be null. Running threads are stopped
  // here, while the members they use still exist.
  ~IoThreadsTest() override {
    if (Writer) Writer->Stop();
    if (Reader) Reader->Stop();
  }

  void StartWriter() {
    Writer = std::make_unique<TOutThread>(Fake, "Ezusb-0", Sender);
    ASSERT_TRUE(Writer->Start());
  }
  void StartReader() {
    Reader = std::make_unique<TInThread>(Fake, "Ezusb-0", Sender);
    ASSERT_TRUE(Reader->Start());
  }
  void Queue(TRequestBatch batch) {
    // Queuing does not wake the writer by itself, so a test can queue several batches and call
    // Wake once after them.
    Writer->QueueBatch(MakeBatch(std::move(batch)));
    Writer->Wake();
  }
  // The events posted so far, handled on this thread as the session's would be.
  std::vector<TEvent> Events() {
    // The condition never holds and the time is zero, so this handles what is already posted and
    // returns. Handled is not cleared, so later calls also return the earlier events.
    Loop.pumpUntil([] { return false; }, 0);
    return Handled;
  }
  std::vector<std::uint16_t> QueuedCodes() {
    // The reader thread may be appending to the queue. The replies are copied out as codes but
    // stay queued.
    std::lock_guard lock(Reader->Lock());
    std::vector<std::uint16_t> codes;
    for (const TCmdReply& reply : Reader->Replies().Replies()) codes.push_back(reply.Code());
    return codes;
  }

  // Declared ahead of the threads, which refer to it, so that it is destroyed after them.
  PipeFake Fake;
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  std::vector<TEvent> Handled;
  TSessionReceiver Receiver{&Loop, [this](int message, int wParam) { Handled.emplace_back(message, wParam); }};
  TSessionSender Sender = Receiver.Connect();
  std::unique_ptr<TOutThread> Writer;
  std::unique_ptr<TInThread> Reader;
};

TEST_F(IoThreadsTest, ABatchGoesOutInChunksOfAtMost1024Requests) {
  struct TCase {
    int Requests;
    std::vector<std::size_t> Chunks;
  };
  // Sizes are in bytes at 32 per request: 3000 requests split into 1024 + 1024 + 952, and 952 x 32
  // = 30464.
  const std::vector<TCase> cases = {
      {1, {32}}, {1024, {32768}}, {1025, {32768, 32}}, {3000, {32768, 32768, 30464}}};
  StartWriter();
  std::vector<std::size_t> chunks;
  TRequestBatch sent;
  for (const TCase& c : cases) {
    // Numbering goes on from the requests already sent, so a lost, repeated or reordered request
    // shows up in the final comparison.
    const TRequestBatch batch = Points(c.Requests, static_cast<int>(sent.size()));
    sent.insert(sent.end(), batch.begin(), batch.end());
    chunks.insert(chunks.end(), c.Chunks.begin(), c.Chunks.end());
    Queue(batch);
  }
  // The four batches make 1 + 1 + 2 + 3 = 7 chunks. Batches are not merged, so the single request
  // of the first goes out alone.
  ASSERT_TRUE(Fake.WaitUntil([&](const PipeFake::TState& f) { return f.Chunks == chunks.size(); }));
  EXPECT_EQ(Fake.ChunkSizes(), chunks);
  EXPECT_EQ(Fake.Requests(), sent);
  // The fake counts a chunk as soon as it is handed over; the writer brings Remaining down
  // just after, so give it the moment it needs (bounded only so a fault cannot hang).
  for (int i = 0; i < 20000 && Writer->Remaining.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Writer->Remaining.load(), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(IoThreadsTest, AFailedChunkIsRetriedOnceAndASecondFailureAbandonsTheBatch) {
  struct TCase {
    const char* Name;
    std::function<void(PipeFake&)> Fault;
    bool FirstBatchSent;
    std::vector<TEvent> Events;
  };
  // The failures are counted in writes, so two in a row hit the same chunk and its retry. After a
  // partial write of 100 requests the retry must start at request 100, or the fake would record
  // the first hundred twice.
  const std::vector<TCase> cases = {
      {"no failure", nullptr, true, {}},
      {"one failure: the retry sends the chunk", [](PipeFake& f) { f.FailWrites(1); }, true, {}},
      {"a failure after 100 requests went out: the retry sends only the rest",
       [](PipeFake& f) { f.FailNextWriteAfter(100 * CmdRecordSize); }, true, {}},
      {"two failures: an I/O error and the rest of the batch abandoned", [](PipeFake& f) { f.FailWrites(2); }, false,
       {WriterError}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PipeFake fake;
    std::vector<TEvent> events;
    TSessionReceiver receiver(&Loop, [&](int message, int wParam) { events.emplace_back(message, wParam); });
    TOutThread writer(fake, "Ezusb-0", receiver.Connect());
    ASSERT_TRUE(writer.Start());
    const TRequestBatch first = Points(3000), second = Points(5, 3000);
    // Armed before anything is queued, so that the first write meets the fault. An empty
    // std::function would throw if called, hence the test.
    if (c.Fault) c.Fault(fake);
    writer.QueueBatch(MakeBatch(first));
    writer.QueueBatch(MakeBatch(second));
    writer.Wake();
    // The writer goes on with the next batch after an error; the session stops it.
    const std::size_t expected = (c.FirstBatchSent ? first.size() : 0) + second.size();
    // Written counts requests: 3005 when both batches get through, 5 when the first is abandoned
    // in its first chunk.
    ASSERT_TRUE(fake.WaitUntil([&](const PipeFake::TState& f) { return f.Written == expected; }));
    EXPECT_EQ(fake.Requests(), c.FirstBatchSent ? Concat({first, second}) : second);
    Loop.pumpUntil([] { return false; }, 0);
    // This relies on the writer posting its error before it sends the second batch, whose arrival
    // ended the wait above.
    EXPECT_EQ(events, c.Events);
    writer.Stop();
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

TEST_F(IoThreadsTest, AReadFailingTwiceEndsTheReaderWithAnIOError) {
  struct TCase {
    const char* Name;
    std::function<void(PipeFake&)> Fault;
    std::vector<TEvent> Events;
    bool ReaderRuns;
    std::vector<std::uint16_t> Queued;
  };
  // The loop is not pumped until the reads are over, so replies from a failed read and from the
  // good one after it share one notice. After two failures the pushed block is never read, and
  // nothing is queued.
  const std::vector<TCase> cases = {
      {"one failure, then a good read", [](PipeFake& f) { f.FailReads(1); }, {RepliesEvent}, true, {scEndOfBatch}},
      {"a failed read keeps its whole records, then a good read",
       [](PipeFake& f) { f.FailNextReadWith({EncodePointReply(5, {}, {}, {}), EncodePointReply(6, {}, {}, {})}, 10); },
       {RepliesEvent}, true, {5, 6, scEndOfBatch}},
      {"two failures in a row", [](PipeFake& f) { f.FailReads(2); }, {ReaderError}, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PipeFake fake;
    std::vector<TEvent> events;
    TSessionReceiver receiver(&Loop, [&](int message, int wParam) { events.emplace_back(message, wParam); });
    TInThread reader(fake, "Ezusb-0", receiver.Connect());
    // The reader starts reading as soon as it runs, so both the fault and the block have to be in
    // place before Start.
    c.Fault(fake);
    fake.PushBlock({EncodeControlReply(scEndOfBatch)});
    ASSERT_TRUE(reader.Start());
    if (c.ReaderRuns) {
      // Blocked in its next read: the block has been queued and announced.
      ASSERT_TRUE(fake.WaitUntil([](const PipeFake::TState& f) { return f.BlockedReads == 1 && f.BlocksLeft == 0; }));
    } else {
      // Here the thread ends by itself, without Stop; waiting for it ensures that its error has
      // been posted.
      reader.WaitFor();
    }
    Loop.pumpUntil([] { return false; }, 0);
    EXPECT_EQ(events, c.Events);
    EXPECT_EQ(reader.Finished(), !c.ReaderRuns);
    reader.Stop();
    std::vector<std::uint16_t> queued;
    // No lock is needed once Stop has ended the thread.
    for (const TCmdReply& reply : reader.Replies().Replies()) queued.push_back(reply.Code());
    EXPECT_EQ(queued, c.Queued);
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

// A read that leaves replies in the queue announces them, unless a notice already waits
// in the loop: the notice's handler takes everything queued by then.
TEST_F(IoThreadsTest, AReadAnnouncesRepliesUnlessANoticeAlreadyWaits) {
  StartReader();
  auto readAndWait = [&](const std::vector<TCmdReply>& block) {
    ASSERT_TRUE(Fake.WaitUntil([](const PipeFake::TState& f) { return f.BlockedReads == 1; }));
    // BlockedReads can still be 1 from the old read just after the push. Waiting for one more
    // started read as well proves that the reader has finished with this block and come back.
    const int reads = Fake.State().ReadsStarted;
    Fake.PushBlock(block);
    ASSERT_TRUE(Fake.WaitUntil([&](const PipeFake::TState& f) { return f.ReadsStarted == reads + 1 && f.BlockedReads == 1; }));
  };
  readAndWait({EncodePointReply(0, {}, {}, {}), EncodePointReply(1, {}, {}, {})});
  readAndWait({EncodeControlReply(scEndOfBatch)});
  // Two blocks were read without pumping in between, so the second found the first notice still
  // waiting and posted none.
  EXPECT_EQ(Events(), (std::vector<TEvent>{RepliesEvent}));
  EXPECT_EQ(QueuedCodes(), (std::vector<std::uint16_t>{0, 1, scEndOfBatch}));
  // The notice was handled: the next read announces again.
  readAndWait({EncodePointReply(3, {}, {}, {})});
  EXPECT_EQ(Events().size(), 2u);

  // The scanner took the replies; a block of stale replies then leaves the queue empty.
  const std::uint16_t counter = Reader->BeginResync();
  // While resynchronising, replies are dropped until a marker with the current counter comes. The
  // marker here is one behind, so the dropping goes on, nothing is queued and no notice is posted.
  readAndWait({EncodePointReply(2, {}, {}, {}), EncodeControlReply(scResyncMarker, counter - 1)});
  EXPECT_EQ(Events().size(), 2u);
  // The matching marker ends the dropping and is not queued itself. BeginResync had emptied the
  // queue, so the reply behind the marker is the one entry left.
  readAndWait({EncodeControlReply(scResyncMarker, counter), EncodePointReply(0, {}, {}, {})});
  EXPECT_EQ(Events().size(), 3u);
  EXPECT_EQ(QueuedCodes(), std::vector<std::uint16_t>{0});
}

TEST_F(IoThreadsTest, ACancelledWriteAbandonsItsBatchWithoutRetryOrError) {
  StartWriter();
  // Must be set before the batch is queued, or the write could be over before it can block.
  Fake.BlockNextWrite();
  Queue(Points(3000));
  ASSERT_TRUE(Fake.WaitUntil([](const PipeFake::TState& f) { return f.BlockedWrites == 1; }));
  {
    // CancelWrite is called with the writer's lock held.
    std::lock_guard lock(Writer->Lock());
    Writer->CancelWrite();
  }
  const TRequestBatch next = Points(2, 5000);
  Queue(next);
  // The cancelled write does not count as a chunk, so the one chunk is the next batch. A retry, or
  // the rest of the 3000 requests, would show up in the comparison below.
  ASSERT_TRUE(Fake.WaitUntil([](const PipeFake::TState& f) { return f.Chunks == 1 && f.BlockedWrites == 0; }));
  Writer->Stop();
  EXPECT_EQ(Fake.Requests(), next);
  EXPECT_TRUE(Events().empty());
}

TEST_F(IoThreadsTest, StopEndsThreadsBlockedInTheirTransfers) {
  StartReader();
  StartWriter();
  Fake.BlockNextWrite();
  Queue(Points(10));
  // Waits until both threads are inside a transfer, so that Stop has to break off a blocked call
  // and not just an idle wait.
  ASSERT_TRUE(Fake.WaitUntil([](const PipeFake::TState& f) { return f.BlockedWrites == 1 && f.BlockedReads == 1; }));
  Writer->Stop();
  Reader->Stop();
  EXPECT_TRUE(Writer->Finished());
  EXPECT_TRUE(Reader->Finished());
  EXPECT_EQ(Fake.OpenHandles(), 0);
  EXPECT_TRUE(Fake.Requests().empty());
  // A transfer ended by Stop is not reported as an I/O error.
  EXPECT_TRUE(Events().empty());
}

TEST_F(IoThreadsTest, AThreadThatCannotOpenItsHandleReportsItsIOError) {
  // Start still returns true in this case; the failed open is reported by an event from the
  // thread, which then ends.
  Fake.FailOpen = true;
  StartReader();
  StartWriter();
  Reader->WaitFor();
  Writer->WaitFor();
  std::vector<TEvent> events = Events();
  // The two threads may post in either order. Sorting compares message first and then wParam, so
  // the expected list depends on IOErrorOfReader being less than IOErrorOfWriter.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<TEvent>{ReaderError, WriterError}));
}

}  // namespace
