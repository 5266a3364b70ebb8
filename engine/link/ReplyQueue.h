#pragma once
// The replies the reader has taken from the instrument and the scanner has not yet
// processed, with the filter that lets the scanner abandon a sweep in flight: after a
// resynchronisation starts, every reply is dropped until the instrument echoes the marker
// request with the current counter, so replies to abandoned requests never reach the
// scanner. Nothing in a reply is used as a size or an index here.
//
// Not thread-safe by itself: the reader's lock guards it.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/link/UsbProtocol.h"

class TReplyQueue {
 public:
  // The next counter (16 bits, wrapping), the queue emptied and the filter engaged; the
  // counter is what the marker request must carry.
  std::uint16_t BeginResync();
  bool ResyncPending() const { return Pending; }
  std::uint16_t Counter() const { return ResyncCounter; }

  // The whole records of a block read from the instrument, in order; a trailing partial
  // record is dropped. While the filter is engaged, records up to and including the marker
  // reply with the current counter are dropped and the filter lets go.
  void Append(std::span<const std::uint8_t> block);

  bool Empty() const { return Queue.empty(); }
  std::size_t Size() const { return Queue.size(); }
  const std::vector<TCmdReply>& Replies() const { return Queue; }
  void Clear() { Queue.clear(); }

 private:
  std::vector<TCmdReply> Queue;
  std::uint16_t ResyncCounter = 0;
  bool Pending = false;
};
