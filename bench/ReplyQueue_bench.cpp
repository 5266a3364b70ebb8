// The reader's path for one block of 1000 replies: under the reader's lock, through the
// resynchronisation filter into the reply queue, which the scanner empties as it processes
// the replies. Counted in replies per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/link/ReplyQueue.h"

namespace {

std::vector<std::uint8_t> Block(std::uint16_t markerCounter, bool withMarker) {
  std::vector<TCmdReply> replies;
  for (std::size_t i = 0; i < ReplyBlockRecords; ++i) {
    replies.push_back(EncodePointReply(static_cast<std::uint16_t>(i), {1e-3, 2e-3}, {3e-3, 4e-3}, {0.5, 0.25}));
  }
  // The marker halfway: the first half is stale, the second half queued.
  if (withMarker) replies[ReplyBlockRecords / 2] = EncodeControlReply(scResyncMarker, markerCounter);
  std::vector<std::uint8_t> bytes(ReplyBlockBytes);
  std::memcpy(bytes.data(), replies.data(), bytes.size());
  return bytes;
}

// Blocks queued while no resynchronisation waits; the scanner empties the queue after every
// fourth block, as when it falls a little behind.
void BM_ReaderQueuesBlocks(benchmark::State& state) {
  const std::vector<std::uint8_t> block = Block(0, false);
  std::recursive_mutex lock;
  TReplyQueue queue;
  int blocks = 0;
  for (auto _ : state) {
    std::lock_guard guard(lock);
    queue.Append(block);
    if (++blocks % 4 == 0) queue.Clear();
    benchmark::DoNotOptimize(queue.Replies().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ReplyBlockRecords));
}
BENCHMARK(BM_ReaderQueuesBlocks);

// Every block arrives during a resynchronisation and ends it halfway.
void BM_ReaderFiltersBlocks(benchmark::State& state) {
  std::recursive_mutex lock;
  TReplyQueue queue;
  std::vector<std::uint8_t> block = Block(1, true);
  std::uint8_t* counter = block.data() + (ReplyBlockRecords / 2) * CmdRecordSize + 2;
  for (auto _ : state) {
    std::lock_guard guard(lock);
    const std::uint16_t current = queue.BeginResync();
    counter[0] = static_cast<std::uint8_t>(current);
    counter[1] = static_cast<std::uint8_t>(current >> 8);
    queue.Append(block);
    benchmark::DoNotOptimize(queue.Replies().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ReplyBlockRecords));
}
BENCHMARK(BM_ReaderFiltersBlocks);

}  // namespace
