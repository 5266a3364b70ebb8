/*
 * Checks both halves of a resynchronisation with direct calls, without threads or a transport:
 * which received replies a TReplyQueue lets through, and which waiting requests are sent again.
 * Reply cases are lists of records flattened to bytes, appended to a fresh queue and compared by
 * code. Request cases run a queue of batches through KeepControlRequests and ResyncBatches and
 * compare the results whole. The halves meet in the counter: the marker request carries it, and a
 * reply marker with the same number ends the dropping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/link/ReplyQueue.h"
#include "engine/link/RequestBatch.h"

namespace {

// The measured values are the same for each code, so the filter cases can tell points apart by
// code alone.
TCmdReply Point(std::uint16_t code) { return EncodePointReply(code, {1, 2}, {3, 4}, {5, 6}); }
TCmdReply Marker(std::uint16_t counter) { return EncodeControlReply(scResyncMarker, counter); }
TCmdReply Control(std::uint16_t code) { return EncodeControlReply(code); }

// The input of one Append call. An empty list gives a block of zero bytes, which one case puts
// between the stale points and the marker.
struct TBlock {
  std::vector<TCmdReply> Replies;
  std::size_t CutBytes = 0;  // taken off the end, leaving the last record partial
};

std::vector<std::uint8_t> Bytes(const TBlock& block) {
  std::vector<std::uint8_t> bytes(block.Replies.size() * CmdRecordSize);
  if (!bytes.empty()) std::memcpy(bytes.data(), block.Replies.data(), bytes.size());
  // CutBytes must not exceed the size of the records, or the unsigned subtraction wraps. Four
  // 32-byte records with 20 bytes cut leave 108: three whole records and 12 bytes of the fourth,
  // whose code must not show up in the queue.
  bytes.resize(bytes.size() - block.CutBytes);
  return bytes;
}

std::vector<std::uint16_t> Codes(const std::vector<TCmdReply>& replies) {
  std::vector<std::uint16_t> codes;
  for (const TCmdReply& reply : replies) codes.push_back(reply.Code());
  return codes;
}

struct TFilterCase {
  const char* Name;
  std::vector<TCmdReply> QueuedBefore;  // waiting when the resynchronisations start
  int Resyncs;                          // the current counter is this number
  std::vector<TBlock> Blocks;
  std::vector<std::uint16_t> Queued;
  bool PendingAfter;
};

TEST(ReplyQueueTest, TheFilterDropsEverythingUpToTheMarkerWithTheCurrentCounter) {
  const std::vector<TFilterCase> cases = {
      {"without resynchronisation every whole record is queued, unknown control codes too",
       {}, 0, {{{Point(1), Control(0xFF00), Point(0xC005), Point(2)}, 20}}, {1, 0xFF00, 0xC005}, false},
      {"stale points, the current marker and three fresh replies queue the three",
       {Point(7)}, 1,
       {{{Point(40), Point(41), Control(scEndOfBatch), Marker(1), Point(0), Point(1), Control(scEndOfBatch)}}},
       {0, 1, scEndOfBatch}, false},
      {"a marker with an older counter is dropped like any stale reply",
       {}, 2, {{{Point(3), Marker(1), Point(0)}}}, {}, true},
      {"a marker that ends one block lets the next block through whole",
       {}, 1, {{{Point(9), Marker(1)}}, {{Point(0), Marker(1), Control(scEndOfBatch)}}},
       {0, scResyncMarker, scEndOfBatch}, false},
      {"the marker may come blocks later",
       {}, 1, {{{Point(1), Point(2)}}, {}, {{Marker(1), Point(3), Point(4)}, 1}}, {3}, false},
      {"a marker cut off at the end of a block is no marker",
       {}, 1, {{{Point(1), Marker(1)}, 16}, {{Point(2)}}}, {}, true},
  };
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReplyQueue queue;
    // These replies arrive before any resynchronisation and are queued normally; Point(7) is
    // missing from its expected list because BeginResync discards what is waiting.
    for (const TCmdReply& reply : c.QueuedBefore) queue.Append(Bytes({{reply}}));
    // A new queue counts from 0, so the first call returns 1. After two calls the counter is 2,
    // which makes Marker(1) stale.
    for (int i = 0; i < c.Resyncs; ++i) EXPECT_EQ(queue.BeginResync(), i + 1);
    for (const TBlock& block : c.Blocks) queue.Append(Bytes(block));
    EXPECT_EQ(Codes(queue.Replies()), c.Queued);
    EXPECT_EQ(queue.ResyncPending(), c.PendingAfter);
  }
}

TEST(ReplyQueueTest, RepliesKeepTheirBytesAndTheCounterWraps) {
  TReplyQueue queue;
  const std::vector<TCmdReply> replies = {Point(5), EncodeStatusReply(-24.75), Control(0xFF00)};
  queue.Append(Bytes({replies}));
  EXPECT_EQ(queue.Replies(), replies);

  // 65535 calls take the counter from 0 to 0xFFFF, so the next one wraps to 0.
  for (int i = 0; i < 0xFFFF; ++i) queue.BeginResync();
  EXPECT_EQ(queue.Counter(), 0xFFFF);
  EXPECT_EQ(queue.BeginResync(), 0);
  EXPECT_TRUE(queue.Empty());
  // After the wrap 0 is a counter like any other: Marker(0xFFFF) is now stale, Marker(0) ends the
  // dropping, and only Point(8) is queued.
  queue.Append(Bytes({{Marker(0xFFFF), Marker(0), Point(8)}}));
  EXPECT_EQ(Codes(queue.Replies()), std::vector<std::uint16_t>{8});
}

// Batches as vectors of request codes with their payload byte, for readable comparisons.
std::vector<std::vector<TCmdRequest>> Contents(const std::vector<TSharedBatch>& batches) {
  std::vector<std::vector<TCmdRequest>> contents;
  // Each batch is dereferenced, so a null entry in the input queue has to be gone from the result
  // by now.
  for (const TSharedBatch& batch : batches) contents.push_back(*batch);
  return contents;
}

TCmdRequest PointRequest(std::uint16_t code) {
  TPointRequest point;
  point.Code = code;
  point.SourcePllWord = 0x1234;
  return point.Encode();
}

TEST(RequestBatchTest, AResyncKeepsTheLastInitReferenceAndRFOutputBehindTheMarker) {
  const TCmdRequest init = MakeControlRequest(scInit);
  const TCmdRequest refExternal = MakeReferenceSourceRequest(true);
  const TCmdRequest refInternal = MakeReferenceSourceRequest(false);
  const TCmdRequest rfOn = MakeRFOutRequest(true);
  const TCmdRequest rfOff = MakeRFOutRequest(false);
  const TCmdRequest setup = TPointSetupRequest{}.Encode();
  const TRequestBatch points = {setup, PointRequest(0), PointRequest(1), MakeEndOfBatchRequest({})};
  const TCmdRequest marker = MakeResyncMarkerRequest(7);

  struct TCase {
    const char* Name;
    // In sending order, front first; a later request of a kind replaces an earlier one, as rfOff
    // does rfOn.
    std::deque<TSharedBatch> Queue;
    std::vector<std::vector<TCmdRequest>> Sent;
  };
  const std::vector<TCase> cases = {
      {"two RF-output requests and a reference request behind a point batch",
       {MakeBatch(points), MakeBatch(rfOn), MakeBatch(refExternal), MakeBatch(rfOff)},
       {{marker}, {refExternal}, {rfOff}}},
      {"requests inside point batches count, the last of each kind wins, in init order",
       {MakeBatch({rfOn, init, PointRequest(3), refInternal}), MakeBatch({init, refExternal, MakeControlRequest(scStatus)}),
        MakeBatch({MakeControlRequest(scArmTrigger), rfOff})},
       {{marker}, {init}, {refExternal}, {rfOff}}},
      {"points, setups, ends, arming and status are all dropped",
       {MakeBatch(points), MakeBatch(MakeControlRequest(scArmTrigger)), MakeBatch(MakeControlRequest(scStatus)),
        MakeBatch(TRequestBatch{}), nullptr},
       {{marker}}},
      {"an empty queue still sends the marker", {}, {{marker}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The 7 has to match the counter in the expected marker. Each kept request is expected in a
    // batch of its own, after the marker's.
    EXPECT_EQ(Contents(ResyncBatches(7, KeepControlRequests(c.Queue))), c.Sent);
  }
}

}  // namespace
