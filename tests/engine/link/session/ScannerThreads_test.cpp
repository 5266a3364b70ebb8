#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Crc32.h"
#include "core/Errors.h"
#include "engine/link/Eeprom.h"
#include "engine/link/LittleEndian.h"
#include "tests/support/BootFixture.h"

namespace {

TRequestBatch Points(int count, int first = 0) {
  TRequestBatch batch;
  for (int i = 0; i < count; ++i) {
    TPointRequest point;
    point.Code = static_cast<std::uint16_t>(first + i);
    point.LoPllWord = static_cast<std::uint32_t>(first + i);
    batch.push_back(point.Encode());
  }
  return batch;
}

TRequestBatch Sweep(int count, int first = 0) {
  TRequestBatch batch = Points(count, first);
  batch.push_back(MakeEndOfBatchRequest({}));
  return batch;
}

std::vector<std::uint16_t> Codes(const TRequestBatch& batch) {
  std::vector<std::uint16_t> codes;
  for (const TCmdRequest& request : batch) codes.push_back(request.Code());
  return codes;
}

std::vector<std::uint16_t> Codes(const std::vector<TCmdReply>& replies) {
  std::vector<std::uint16_t> codes;
  for (const TCmdReply& reply : replies) codes.push_back(reply.Code());
  return codes;
}

// The bulk writes the fake saw, each as its requests; a write that was blocked and then
// cancelled is among them.
std::vector<TRequestBatch> Chunks(const FakeInstrument& fake) {
  std::vector<TRequestBatch> chunks;
  for (const TFakeCall& call : fake.Log()) {
    if (call.Kind != TFakeCall::BulkWrite) continue;
    TRequestBatch chunk(call.Data.size() / CmdRecordSize);
    if (!chunk.empty()) std::memcpy(static_cast<void*>(chunk.data()), call.Data.data(), chunk.size() * CmdRecordSize);
    chunks.push_back(chunk);
  }
  return chunks;
}

std::size_t RequestsWritten(const FakeInstrument& fake) {
  std::size_t count = 0;
  for (const TRequestBatch& chunk : Chunks(fake)) count += chunk.size();
  return count;
}

// A session on an instrument of the row that is taken as warm at once, with no DSP program
// to load, and with its real threads.
class SessionBench : public BootBench {
 protected:
  static constexpr int Row = 6;

  void SetUp() override {
    BootBench::SetUp();
    Device->SetModelIndex(Row);
    Notifier = TRecordingNotifier();
  }

  FakeInstrument& Up(const std::function<void(FakeInstrument&)>& fault = nullptr) {
    Session.reset();
    Events.clear();
    Taken.clear();
    Ready = 0;
    FakeInstrument& fake = Attach(Row, true);
    if (fault) fault(fake);
    Session->ThreadStarter = nullptr;
    Session->OnSessionStopped = [this](TScannerThreads*) { Events.push_back("stopped"); };
    Session->OnIOError = [this](TScannerThreads*) { Events.push_back("I/O error"); };
    Session->SetReplyHandler([this](TScannerThreads* session) { TakeReplies(*session); });
    Session->Probe();
    EXPECT_EQ(Session->Active, 1);
    EXPECT_EQ(Ready, 1);
    return fake;
  }

  // What the scanner does with replies.
  void TakeReplies(TScannerThreads& session) {
    if (!session.LockReplies()) return;
    for (const TCmdReply& reply : session.GetReplies()) Taken.push_back(reply.Code());
    session.ReleaseReplies();
  }

  bool SweepTaken() {
    return PumpUntil([this] { return !Taken.empty() && Taken.back() == scEndOfBatch; });
  }

  std::vector<std::string> Events;
  std::vector<std::uint16_t> Taken;
};

TEST_F(SessionBench, BatchesGoOutInChunksAndTheirRepliesReachTheScanner) {
  FakeInstrument& fake = Up();
  const TRequestBatch sweep = Sweep(2999);
  Session->QueueBatch(MakeBatch(sweep));
  ASSERT_TRUE(SweepTaken());

  std::vector<std::size_t> sizes;
  TRequestBatch written;
  for (const TRequestBatch& chunk : Chunks(fake)) {
    sizes.push_back(chunk.size() * CmdRecordSize);
    written.insert(written.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{32768, 32768, 30464}));
  EXPECT_EQ(written, sweep);
  EXPECT_EQ(Taken, Codes(sweep));
  EXPECT_TRUE(Events.empty());
}

TEST_F(SessionBench, ResyncAbandonsTheBatchInFlightAndKeepsOnlyTheLastControlRequests) {
  FakeInstrument& fake = Up();
  fake.BlockNextWrite();
  TRequestBatch sweep{TPointSetupRequest{}.Encode()};
  const TRequestBatch points = Sweep(2000);
  sweep.insert(sweep.end(), points.begin(), points.end());
  Session->QueueBatch(MakeBatch(sweep));
  ASSERT_TRUE(fake.WaitUntil([&] { return fake.InFlight(UsbOutPipe) == 1; }));
  const TCmdRequest referenceExternal = MakeReferenceSourceRequest(true);
  const TCmdRequest rfOff = MakeRFOutRequest(false);
  for (const TCmdRequest& request : {MakeRFOutRequest(true), MakeControlRequest(scArmTrigger), referenceExternal,
                                     MakeControlRequest(scStatus), rfOff}) {
    Session->QueueBatch(MakeBatch(request));
  }

  Session->Resync();
  EXPECT_EQ(Session->Active, 1);
  const TRequestBatch next = Sweep(3, 100);
  Session->QueueBatch(MakeBatch(next));
  ASSERT_TRUE(SweepTaken());

  // The blocked first chunk was cancelled; nothing else of the abandoned batch went out.
  const std::vector<TRequestBatch> expected = {
      TRequestBatch(sweep.begin(), sweep.begin() + 1024), {MakeResyncMarkerRequest(1)}, {referenceExternal}, {rfOff},
      next};
  EXPECT_EQ(Chunks(fake), expected);
  const auto control = fake.ControlLog();
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(control[0].Request, vrResync);
  EXPECT_EQ(control[0].Value, 1);
  EXPECT_EQ(Taken, Codes(next));
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Session->Active, 1);
}

// What a control request that reached the instrument stands for; empty for the others.
std::string ControlReceived(const TCmdRequest& request) {
  switch (request.Code()) {
    case scInit:
      return "init";
    case scResyncMarker:
      return "marker " + std::to_string(request.Word2());
    case scReferenceSource:
      return request.Byte2() != 0 ? "reference external" : "reference internal";
    case scRFOut:
      return request.Byte2() != 0 ? "RF on" : "RF off";
    default:
      return "";
  }
}

// Holds the writer once, between taking the first batch that starts with `Code` and
// writing it, until released. Shared with the writer's thread, which may outlive the test.
struct TWriterHold {
  explicit TWriterHold(std::uint16_t code) : Code(code) {}

  void Took(const TRequestBatch& batch) {
    std::unique_lock lock(Mutex);
    if (Done || batch.empty() || batch.front().Code() != Code) return;
    Done = Held = true;
    Changed.notify_all();
    Changed.wait(lock, [this] { return Released; });
  }
  // Waits for the writer to be held; only a writer that never gets there gives up.
  bool AwaitHeld() {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, std::chrono::minutes(1), [this] { return Held; });
  }
  void Release() {
    std::lock_guard lock(Mutex);
    Released = true;
    Changed.notify_all();
  }

  const std::uint16_t Code;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Done = false, Held = false, Released = false;
};

// A resync can meet a control request at any moment of its way to the instrument. Whatever
// the moment, the last init, reference source and RF output asked for are in force at the
// instrument afterwards, and the next sweep is measured. A request the instrument may not
// have received goes again after the marker; one it has received is not needed again.
TEST_F(SessionBench, AResyncLeavesTheLastControlRequestsInForceWhereverTheirWriteWas) {
  enum class TMoment {
    Queued,
    TakenNotWritten,
    WrittenNotCompleted,
    Completed,
    // In a batch of two chunks whose second one is being written.
    InTheCompletedChunk,
    InTheChunkBeingWritten,
  };
  struct TCase {
    const char* Name;
    TMoment Moment;  // of the init request's batch when the resync comes
    std::vector<std::string> Received;
  };
  const std::vector<std::string> afterTheMarker = {"marker 1", "init", "reference external", "RF off"};
  const std::vector<TCase> cases = {
      {"queued behind a sweep being written", TMoment::Queued, afterTheMarker},
      {"taken by the writer, not yet written", TMoment::TakenNotWritten, afterTheMarker},
      {"written, the transfer not completed", TMoment::WrittenNotCompleted, afterTheMarker},
      {"completed before the resync", TMoment::Completed, {"init", "marker 1", "reference external", "RF off"}},
      {"in the completed first chunk of a batch", TMoment::InTheCompletedChunk,
       {"init", "marker 1", "reference external", "RF off"}},
      {"in the second chunk of a batch, being written", TMoment::InTheChunkBeingWritten, afterTheMarker},
  };
  // The init at request `at` of a batch that fills a chunk and goes on into the next.
  constexpr int ChunkRequests = static_cast<int>(MaxBulkWriteRecords);
  const auto initInTwoChunks = [](int at) {
    TRequestBatch batch = Points(at);
    batch.push_back(MakeControlRequest(scInit));
    const TRequestBatch rest = Sweep(ChunkRequests + 10 - at);
    batch.insert(batch.end(), rest.begin(), rest.end());
    return batch;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto hold = std::make_shared<TWriterHold>(scInit);
    auto received = std::make_shared<std::vector<std::string>>();
    auto receivedMutex = std::make_shared<std::mutex>();
    FakeInstrument& fake = Up([&](FakeInstrument& f) {
      if (c.Moment == TMoment::TakenNotWritten) Session->WriterTook = [hold](const TRequestBatch& b) { hold->Took(b); };
      f.SetRequestHook([received, receivedMutex](const TCmdRequest& request) {
        const std::string control = ControlReceived(request);
        std::lock_guard lock(*receivedMutex);
        if (!control.empty()) received->push_back(control);
      });
    });
    // Released whatever happens, or the writer would keep the session from stopping.
    struct TReleaseAtEnd {
      std::shared_ptr<TWriterHold> Hold;
      ~TReleaseAtEnd() { Hold->Release(); }
    } releaseAtEnd{hold};
    const auto writerBlocked = [&] { return fake.WaitUntil([&] { return fake.InFlight(UsbOutPipe) == 1; }); };
    const auto queue = [&](const TCmdRequest& request) { Session->QueueBatch(MakeBatch(request)); };

    switch (c.Moment) {
      case TMoment::Queued:
        fake.BlockNextWrite();
        Session->QueueBatch(MakeBatch(Sweep(10)));
        ASSERT_TRUE(writerBlocked());
        queue(MakeControlRequest(scInit));
        break;
      case TMoment::TakenNotWritten:
        queue(MakeControlRequest(scInit));
        ASSERT_TRUE(hold->AwaitHeld());
        break;
      case TMoment::WrittenNotCompleted:
        fake.BlockNextWrite();
        queue(MakeControlRequest(scInit));
        ASSERT_TRUE(writerBlocked());
        break;
      case TMoment::Completed:
        queue(MakeControlRequest(scInit));
        ASSERT_TRUE(fake.WaitUntil([&] { return RequestsWritten(fake) == 1; }));
        // The writer is done with the init once it holds the next batch.
        fake.BlockNextWrite();
        Session->QueueBatch(MakeBatch(Sweep(10)));
        ASSERT_TRUE(writerBlocked());
        break;
      case TMoment::InTheCompletedChunk:
      case TMoment::InTheChunkBeingWritten:
        fake.BlockNextWrite(1);
        Session->QueueBatch(
            MakeBatch(initInTwoChunks(c.Moment == TMoment::InTheCompletedChunk ? 0 : ChunkRequests)));
        ASSERT_TRUE(writerBlocked());
        break;
    }
    for (const TCmdRequest& request : {MakeRFOutRequest(true), MakeReferenceSourceRequest(true), MakeRFOutRequest(false)})
      queue(request);

    Session->Resync();
    hold->Release();
    const TRequestBatch next = Sweep(3, 100);
    Session->QueueBatch(MakeBatch(next));
    ASSERT_TRUE(SweepTaken());
    EXPECT_EQ(Taken, Codes(next));
    {
      std::lock_guard lock(*receivedMutex);
      EXPECT_EQ(*received, c.Received);
    }
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Session->Active, 1);
  }
}

TEST_F(SessionBench, RepliesOfAnAbandonedSweepNeverReachTheScanner) {
  FakeInstrument& fake = Up();
  Session->SetReplyHandler(nullptr);
  Session->QueueBatch(MakeBatch(Points(2)));
  ASSERT_TRUE(PumpUntil([&] { return Session->LockReplies(); }));
  EXPECT_EQ(Codes(Session->GetReplies()), (std::vector<std::uint16_t>{0, 1}));

  // While the scanner holds the replies, the reader takes the next block and waits for it.
  Session->QueueBatch(MakeBatch(Points(3, 10)));
  ASSERT_TRUE(fake.WaitUntil([&] { return RequestsWritten(fake) == 5 && fake.PendingReplies() == 0; }));
  // The scanner aborts the sweep while it processes replies.
  Session->Resync();
  EXPECT_TRUE(Session->GetReplies().empty());
  Session->ReleaseReplies();

  Session->SetReplyHandler([this](TScannerThreads* session) { TakeReplies(*session); });
  const TRequestBatch next = Sweep(2, 20);
  Session->QueueBatch(MakeBatch(next));
  ASSERT_TRUE(SweepTaken());
  EXPECT_EQ(Taken, Codes(next));
  EXPECT_TRUE(Events.empty());
}

TEST_F(SessionBench, TransferFaultsAndRejectedRequestsStopTheSession) {
  const std::vector<std::string> stoppedByError = {"stopped", "I/O error"};
  struct TCase {
    const char* Name;
    std::function<void(FakeInstrument&)> Fault;  // before the threads start
    std::function<void(TScannerThreads&)> Action;
    bool Stops;
  };
  auto queueSweep = [](TScannerThreads& session) { session.QueueBatch(MakeBatch(Sweep(3))); };
  auto readEeprom = [](TScannerThreads& session) {
    TEepromAccess eeprom(session);
    std::array<std::uint8_t, 8> bytes{};
    EXPECT_EQ(eeprom.ReadEEPROM(0, bytes), 0);
  };
  const std::vector<TCase> cases = {
      {"one read failure, then a good read", [](FakeInstrument& f) { f.FailReads(1); }, queueSweep, false},
      {"one failed chunk, then a good retry", [](FakeInstrument& f) { f.FailWrites(1); }, queueSweep, false},
      {"two read failures in a row", [](FakeInstrument& f) { f.FailReads(2); }, nullptr, true},
      {"a chunk that fails twice", [](FakeInstrument& f) { f.FailWrites(2); }, queueSweep, true},
      {"a rejected EEPROM read", [](FakeInstrument& f) { f.RejectVendorRequest(vrEepromRead); }, readEeprom, true},
      {"a rejected resynchronisation", [](FakeInstrument& f) { f.RejectVendorRequest(vrResync); },
       [](TScannerThreads& session) { session.Resync(); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeInstrument& fake = Up(c.Fault);
    if (c.Action) c.Action(*Session);
    if (!c.Stops) {
      ASSERT_TRUE(SweepTaken());
      EXPECT_EQ(Taken, Codes(Sweep(3)));
      EXPECT_TRUE(Events.empty());
      EXPECT_EQ(Session->Active, 1);
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return !Events.empty(); }));
    EXPECT_EQ(Events, stoppedByError);
    EXPECT_EQ(Session->Active, 0);
    EXPECT_EQ(fake.OpenHandles(), 0);
    EXPECT_TRUE(LockFree(0));

    // An inactive session sends nothing and reports nothing more.
    fake.ClearLog();
    Session->QueueBatch(MakeBatch(Sweep(1)));
    Session->Resync();
    int bytes = -1;
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_FALSE(Session->VendorIn(vrEepromRead, 0, &bytes, buffer.size(), buffer.data(), 0));
    EXPECT_EQ(bytes, 0);
    EXPECT_FALSE(Session->LockReplies());
    Pump();
    EXPECT_TRUE(fake.Log().empty());
    EXPECT_EQ(Events, stoppedByError);

    // The next arrival of the instrument brings the session up again.
    fake.Unplug();
    fake.Plug();
    Pump();
    EXPECT_EQ(Session->Active, 1);
  }
}

// The cable pulled and plugged back before the reader's retry has failed: both changes of
// the device tree come while the session still runs. When the loss stops the session, the
// instrument that is back is probed then, not left silent until the next change.
TEST_F(SessionBench, AReplugThatCameWhileTheSessionRanIsProbedWhenTheLossStopsIt) {
  FakeInstrument& fake = Up();
  ASSERT_TRUE(fake.WaitUntil([&] { return fake.InFlight(UsbInPipe) == 1; }));
  fake.Unplug();
  fake.Plug();
  ASSERT_TRUE(PumpUntil([&] { return Events.size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{"stopped", "I/O error"}), std::vector<std::string>(Events.begin(), Events.begin() + 2));
  ASSERT_TRUE(PumpUntil([&] { return Session->Active == 1; })) << "the instrument that came back was not probed";
  EXPECT_EQ(Ready, 2);
  Session->QueueBatch(MakeBatch(Sweep(3)));
  ASSERT_TRUE(SweepTaken());
}

TEST_F(SessionBench, StopEndsThreadsThatAreBlockedInTheDriver) {
  FakeInstrument& fake = Up();
  fake.BlockNextWrite();
  Session->QueueBatch(MakeBatch(Points(10)));
  ASSERT_TRUE(fake.WaitUntil([&] { return fake.InFlight(UsbOutPipe) == 1 && fake.InFlight(UsbInPipe) == 1; }));

  Session->Stop();
  EXPECT_EQ(Events, std::vector<std::string>{"stopped"});
  EXPECT_EQ(Session->Active, 0);
  EXPECT_EQ(fake.OpenHandles(), 0);
  EXPECT_TRUE(LockFree(0));
  Pump();
  EXPECT_EQ(Events.size(), 1u);
}

TEST_F(SessionBench, AStopWhileTheScannerHoldsTheRepliesWaitsForTheirRelease) {
  FakeInstrument& fake = Up();
  Session->SetReplyHandler(nullptr);
  Session->QueueBatch(MakeBatch(Points(2)));
  ASSERT_TRUE(PumpUntil([&] { return Session->LockReplies(); }));
  Session->QueueBatch(MakeBatch(Points(3, 10)));
  ASSERT_TRUE(fake.WaitUntil([&] { return RequestsWritten(fake) == 5 && fake.PendingReplies() == 0; }));

  // A vendor request of the reply processing is rejected: the session stops with the
  // reader waiting for the lock the scanner holds.
  fake.RejectVendorRequest(vrEepromRead);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_FALSE(Session->VendorIn(vrEepromRead, 0, nullptr, buffer.size(), buffer.data(), 0));
  EXPECT_EQ(Events, (std::vector<std::string>{"stopped", "I/O error"}));
  EXPECT_EQ(Session->Active, 0);
  // The replies being processed stay readable until they are released.
  EXPECT_EQ(Codes(Session->GetReplies()), (std::vector<std::uint16_t>{0, 1}));

  Session->ReleaseReplies();
  EXPECT_EQ(fake.OpenHandles(), 0);
  EXPECT_TRUE(Session->GetReplies().empty());
  EXPECT_FALSE(Session->LockReplies());
  Pump();
  EXPECT_EQ(Events.size(), 2u);
}

TEST_F(SessionBench, EepromOperationsRunOverTheSession) {
  FakeInstrument& fake = Up();
  TEepromAccess eeprom(*Session);
  std::vector<std::uint8_t> data(2500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
  std::uint32_t address = 0x1000;
  EXPECT_TRUE(eeprom.WriteEEPROMBlock(address, data));
  EXPECT_EQ(address, 0x1000u + 2504u);
  const std::vector<std::uint8_t> image = fake.Eeprom();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 0x1000));
  EXPECT_EQ(GetLE32(image.data() + 0x1000 + 2500), Crc32Update(0, data.data(), data.size()));

  const std::string serial = "KV716A01";
  eeprom.WriteEEPROM(TEepromAccess::SerialNumberAddress,
                     {reinterpret_cast<const std::uint8_t*>(serial.data()), serial.size()});
  EXPECT_EQ(eeprom.GetSerialNumber(), serial);
  EXPECT_EQ(Session->Active, 1);
  EXPECT_TRUE(Events.empty());

  // Without an active session nothing reaches the instrument.
  Session->Stop();
  fake.ClearLog();
  EXPECT_EQ(eeprom.GetSerialNumber(), "");
  std::uint32_t again = 0x1000;
  std::vector<std::uint8_t> back(data.size());
  EXPECT_FALSE(eeprom.ReadEEPROMBlock(again, back));
  EXPECT_TRUE(fake.ControlLog().empty());
}

TEST_F(SessionBench, WithoutAnEventLoopToReceiveOnNoSessionIsMade) {
  Loop.requestShutdown();
  try {
    TScannerThreads session(LockFolder());
    ADD_FAILURE() << "no error";
  } catch (const ECommandError& error) {
    EXPECT_EQ(error.Code, 300);
    EXPECT_STREQ(error.what(), "Error -- AllocateHWnd(ThreadsWndProc);");
  }
}

}  // namespace
