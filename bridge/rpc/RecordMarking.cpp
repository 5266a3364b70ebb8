/*
 * Turns a byte stream into whole records and back. Feed is a state machine kept across calls, so a
 * header or fragment may be cut anywhere: it gathers four header bytes, checks the announced
 * length against the cap, then copies the body. Once a record completes, Feed takes nothing until
 * NextRecord is called. AppendRecord writes the same format.
 */
#include "bridge/rpc/RecordMarking.h"

#include <algorithm>

std::size_t RecordAssembler::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && !Complete && !TooLarge) {
    if (!InFragment) {
      const std::size_t take = std::min(bytes.size() - used, 4 - HeaderBytes);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), take, Header + HeaderBytes);
      HeaderBytes += take;
      used += take;
      if (HeaderBytes < 4) break;
      HeaderBytes = 0;
      // Big-endian: bytes 80 00 00 05 announce a last fragment of 5 bytes.
      const std::uint32_t word = (std::uint32_t{Header[0]} << 24) | (std::uint32_t{Header[1]} << 16) |
                                 (std::uint32_t{Header[2]} << 8) | Header[3];
      LastFragment = (word & 0x80000000u) != 0;
      FragmentLeft = word & 0x7FFFFFFFu;
      // The first test keeps the unsigned subtraction from wrapping. With a cap of 4096 and 4000
      // bytes joined, a fragment of 96 passes and one of 97 does not.
      if (FragmentLeft > Cap || Data.size() > Cap - FragmentLeft) {
        TooLarge = true;
        // Unlike clear, the swap frees the memory at once.
        std::vector<std::uint8_t>().swap(Data);
        break;
      }
      InFragment = true;
    }
    // An empty fragment takes 0 bytes here and ends in this same pass, so a record closed by one
    // completes without waiting for more input.
    const std::size_t take = std::min(bytes.size() - used, FragmentLeft);
    Data.insert(Data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(used),
                bytes.begin() + static_cast<std::ptrdiff_t>(used + take));
    used += take;
    FragmentLeft -= take;
    if (FragmentLeft == 0) {
      InFragment = false;
      Complete = LastFragment;
    }
  }
  return used;
}

// TooLarge stays set, so a stream that broke the cap cannot be resumed.
void RecordAssembler::NextRecord() {
  Complete = false;
  Data.clear();
  // A record far above the usual size gives its memory back.
  if (Data.capacity() > 64 * 1024) Data.shrink_to_fit();
}

void AppendRecord(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> record) {
  // Replies stay far below the largest fragment; a longer one is split all the same.
  std::size_t offset = 0;
  // The body runs at least once, so an empty record still gets its header, 80 00 00 00.
  do {
    const std::size_t length = std::min(record.size() - offset, MaxFragmentLength);
    const bool last = offset + length == record.size();
    const std::uint32_t word = static_cast<std::uint32_t>(length) | (last ? 0x80000000u : 0);
    out.push_back(static_cast<std::uint8_t>(word >> 24));
    out.push_back(static_cast<std::uint8_t>(word >> 16));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word));
    out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(offset),
               record.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < record.size());
}
