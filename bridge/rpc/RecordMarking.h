#pragma once
// Record marking of RPC over a byte stream: each record is sent as fragments, each behind
// a four-byte header holding its length and, in the top bit, whether it is the last one.
// The assembler joins fragments up to a cap on the record's size and refuses a header that
// would pass it before it stores a byte of that fragment.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class RecordAssembler {
 public:
  explicit RecordAssembler(std::size_t cap) : Cap(cap) {}

  // Takes bytes from the stream and returns how many it used. It stops after the byte
  // that completes a record, so the caller serves that record before it feeds the rest;
  // it takes nothing while a record waits or once the stream broke the cap.
  std::size_t Feed(std::span<const std::uint8_t> bytes);

  bool HasRecord() const { return Complete; }
  // The complete record; valid until NextRecord.
  const std::vector<std::uint8_t>& Record() const { return Data; }
  // Drops the served record and starts the next one.
  void NextRecord();
  // The stream announced a record above the cap: the connection must close.
  bool Oversize() const { return TooLarge; }
  // True while part of a record (or of a header) has arrived.
  bool Partial() const { return !Complete && (HeaderBytes != 0 || InFragment || !Data.empty()); }
  void SetCap(std::size_t cap) { Cap = cap; }
  std::size_t GetCap() const { return Cap; }

 private:
  std::size_t Cap;
  std::vector<std::uint8_t> Data;
  std::uint8_t Header[4] = {};
  std::size_t HeaderBytes = 0;
  std::size_t FragmentLeft = 0;
  bool InFragment = false;
  bool LastFragment = false;
  bool Complete = false;
  bool TooLarge = false;
};

// Appends `record` to `out` as one last fragment behind its header.
void AppendRecord(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> record);

// The largest fragment a header can announce.
inline constexpr std::size_t MaxFragmentLength = 0x7FFFFFFF;
