/*
 * Checks how a byte stream is cut into records and how records are framed for sending. Fragment
 * and Join build streams by hand, so RecordAssembler is first tested on bytes that AppendRecord
 * did not make; the last test then pairs the two. The reader's cycle is Feed until HasRecord, take
 * Record, then NextRecord before feeding on.
 */
#include "bridge/rpc/RecordMarking.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The header is one big-endian word: the top bit marks a record's last fragment and the low 31
// bits hold the length, so Fragment({4, 5}, true) gives 80 00 00 02 04 05.
Bytes Fragment(const Bytes& data, bool last) {
  const std::uint32_t word = static_cast<std::uint32_t>(data.size()) | (last ? 0x80000000u : 0);
  Bytes out = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
               static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RecordMarking, JoinsFragmentsWhetherFedWholeOrByteByByte) {
  const Bytes stream = Join({Fragment({1, 2, 3}, false), Fragment({}, false), Fragment({4, 5}, true),
                             Fragment({6}, true)});
  for (const bool dribble : {false, true}) {
    RecordAssembler a(1024);
    std::vector<Bytes> records;
    std::size_t offset = 0;
    while (offset < stream.size()) {
      const std::size_t chunk = dribble ? 1 : stream.size() - offset;
      // Feed stops at the end of a record, so the offset moves by what it took, not by the chunk:
      // fed whole, the first call takes 17 of the 22 bytes.
      offset += a.Feed(std::span(stream).subspan(offset, chunk));
      if (a.HasRecord()) {
        records.push_back(a.Record());
        // A waiting record takes nothing more.
        EXPECT_EQ(a.Feed(std::span(stream).subspan(offset)), 0u);
        a.NextRecord();
      } else if (offset < stream.size()) {
        EXPECT_TRUE(a.Partial());
      }
    }
    ASSERT_EQ(records.size(), 2u) << dribble;
    EXPECT_EQ(records[0], Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(records[1], Bytes({6}));
    EXPECT_FALSE(a.Partial());
  }
}

TEST(RecordMarking, RefusesARecordAboveTheCapBeforeStoringIt) {
  struct Case {
    const char* Name;
    Bytes Stream;
    bool Oversize;
  };
  const Bytes eight(8, 0xAA);
  const Case cases[] = {
      {"2 GiB header", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, true},
      {"one byte over", Fragment(Bytes(9, 1), true), true},
      {"fragments adding up past it", Join({Fragment(Bytes(5, 1), false), Fragment(Bytes(4, 1), true)}), true},
      {"exactly at the cap", Join({Fragment(Bytes(4, 1), false), Fragment(Bytes(4, 1), true)}), false},
  };
  for (const Case& c : cases) {
    RecordAssembler a(8);
    a.Feed(c.Stream);
    EXPECT_EQ(a.Oversize(), c.Oversize) << c.Name;
    EXPECT_EQ(a.HasRecord(), !c.Oversize) << c.Name;
    if (c.Oversize) {
      // Capacity rather than size shows that no storage is held, even in the case whose first five
      // bytes were under the cap.
      EXPECT_EQ(a.Record().capacity(), 0u) << c.Name;
      EXPECT_EQ(a.Feed(c.Stream), 0u) << c.Name;
    }
  }
}

TEST(RecordMarking, AppendedRecordReadsBack) {
  Bytes out;
  const Bytes record(5000, 0x5A);
  AppendRecord(out, record);
  AppendRecord(out, {});
  ASSERT_EQ(out.size(), 5008u);
  EXPECT_EQ(out[0], 0x80);
  RecordAssembler a(8192);
  std::size_t used = a.Feed(out);
  ASSERT_TRUE(a.HasRecord());
  EXPECT_EQ(a.Record(), record);
  a.NextRecord();
  used += a.Feed(std::span(out).subspan(used));
  // An empty record still counts as one, so HasRecord and not the size of Record tells whether one
  // waits.
  EXPECT_TRUE(a.HasRecord());
  EXPECT_TRUE(a.Record().empty());
  EXPECT_EQ(used, out.size());
}

}  // namespace
