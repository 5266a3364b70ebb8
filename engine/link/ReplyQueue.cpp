/*
 * Turns raw blocks into whole queued records, first skipping those up to the awaited marker reply.
 */
#include "engine/link/ReplyQueue.h"

#include <cstring>

#include "engine/link/LittleEndian.h"

std::uint16_t TReplyQueue::BeginResync() {
  ++ResyncCounter;
  Pending = true;
  Queue.clear();
  return ResyncCounter;
}

void TReplyQueue::Append(std::span<const std::uint8_t> block) {
  std::size_t records = block.size() / CmdRecordSize;
  const std::uint8_t* next = block.data();
  while (Pending && records > 0) {
    // The marker reply carries the counter in bytes 2-3, as its request did.
    if (GetLE16(next) == scResyncMarker && GetLE16(next + 2) == ResyncCounter) Pending = false;
    next += CmdRecordSize;
    --records;
  }
  // With five records and the marker third, the loop leaves records at 2 and next at the fourth,
  // so two are copied.
  if (records == 0) return;
  const std::size_t start = Queue.size();
  Queue.resize(start + records);
  std::memcpy(static_cast<void*>(Queue.data() + start), next, records * CmdRecordSize);
}
