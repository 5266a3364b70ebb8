#include "remote/AutomationFrame.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "tests/support/FakeClock.h"

namespace {

// Feeds the bytes in pieces of `piece` bytes and collects what the reader gives.
std::vector<TFrame> ReadAll(const std::string& bytes, std::size_t piece,
                            TFrameReader::TResult& last) {
  TFrameReader reader;
  std::vector<TFrame> frames;
  last = TFrameReader::TResult::NeedMore;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.Append(bytes.data() + at, std::min(piece, bytes.size() - at));
    TFrame f;
    while ((last = reader.Next(f)) == TFrameReader::TResult::Frame) frames.push_back(f);
    if (last == TFrameReader::TResult::Malformed) break;
  }
  return frames;
}

TFrame RoundTrip(const TFrame& frame) {
  TFrameReader::TResult last;
  const auto frames = ReadAll(EncodeFrame(frame), 3, last);
  EXPECT_EQ(last, TFrameReader::TResult::NeedMore);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? TFrame{} : frames[0];
}

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(AutomationFrame, EveryValueKindRoundTripsInAReply) {
  const std::vector<Variant> values = {
      Variant(),
      Variant(true),
      Variant(false),
      Variant(std::int32_t{-7}),
      Variant(std::numeric_limits<std::int32_t>::min()),
      Variant(2.5),
      Variant(std::string("Grüße \"q\"")),
      Variant(std::vector<double>{1.0, -2.0}, -3),
      Variant(VariantArray{Variant(1), Variant("a"), Variant(), Variant(true), Variant(0.5)}, 7),
      Variant(std::vector<double>{}, 0),
  };
  for (const Variant& v : values) {
    TReplyFrame reply{42, 0x80020009u, v, "msg", "ISCPI", "Kvezo716.Application"};
    const TFrame back = RoundTrip(reply);
    ASSERT_TRUE(std::holds_alternative<TReplyFrame>(back)) << DescribeVariant(v);
    EXPECT_EQ(std::get<TReplyFrame>(back), reply) << DescribeVariant(v);
  }
}

TEST(AutomationFrame, DoublesKeepTheirBits) {
  std::vector<double> many(40'002);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] = std::bit_cast<double>(0x9E3779B97F4A7C15ull * (i + 1));
  many[0] = -0.0;
  many[1] = std::bit_cast<double>(0x7FF8000000012345ull);  // NaN with a payload
  many[2] = std::numeric_limits<double>::denorm_min();
  many[3] = -std::numeric_limits<double>::infinity();
  TReplyFrame reply;
  reply.Value = Variant(many, 1);
  const TFrame back = RoundTrip(reply);
  const auto& got = std::get<TReplyFrame>(back).Value.asDoubles();
  ASSERT_EQ(got.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(Bits(got[i]), Bits(many[i])) << i;
  EXPECT_EQ(std::get<TReplyFrame>(back).Value.LowerBound, 1);
}

TEST(AutomationFrame, MessagesRoundTripAndReencodeToTheSameBytes) {
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall("SENSe(1).CORRection.COEFficient.DATA(\"ER\",1,1) = [0.5,0,1,0]",
                            call, error));
  const std::vector<TFrame> frames = {
      THelloFrame{1, TPeerRole::Bridge, "bridge"},
      TWelcomeFrame{1, 9, 3},
      TCallFrame{77, call},
      TNotifyFrame{TNotifyKind::GoToLocal, -1, 2},
      TNotifyFrame{TNotifyKind::Identity, 0, 0},
      TDescribeFrame{"ISCPI"},
      TContractFrame{"text\nlines"},
  };
  std::string stream;
  for (const TFrame& f : frames) AppendFrame(stream, f);
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    TFrameReader::TResult last;
    const auto back = ReadAll(stream, piece, last);
    EXPECT_EQ(last, TFrameReader::TResult::NeedMore);
    ASSERT_EQ(back.size(), frames.size());
    std::string again;
    for (const TFrame& f : back) AppendFrame(again, f);
    EXPECT_EQ(again, stream);
  }
  const TFrame back = RoundTrip(TCallFrame{77, call});
  EXPECT_EQ(FormatPathCall(std::get<TCallFrame>(back).Call), FormatPathCall(call));
}

// A frame from its type byte and payload bytes, the length put in front.
std::string Raw(std::string body) {
  std::string out(4, '\0');
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + body;
}
std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(AutomationFrame, MalformedFramesAreRefused) {
  const std::string reply = "\x04" + U32(1) + U32(0);
  const std::string strings = U32(0) + U32(0) + U32(0);
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"over 16 MiB declared", U32(MaxFrameBytes + 1) + "\x04"},
      {"empty frame", U32(0)},
      {"unknown type", Raw("\x09")},
      {"unknown value tag", Raw(reply + "\x07" + strings)},
      {"array count past the bytes", Raw(reply + "\x05" + U32(0) + U32(1000) + strings)},
      {"array count past the limit", Raw(reply + "\x06" + U32(0) + U32(MaxArrayCount + 1))},
      {"array inside an array",
       Raw(reply + "\x06" + U32(0) + U32(1) + "\x05" + U32(0) + U32(0) + strings)},
      {"invalid UTF-8", Raw(reply + std::string("\x04", 1) + U32(2) + "\xC3\x28" + strings)},
      {"string past the frame", Raw(reply + std::string("\x00", 1) + U32(50) + U32(0))},
      {"boolean 2", Raw(reply + "\x01\x02" + strings)},
      {"bytes left over", Raw(reply + std::string("\x00", 1) + strings + "x")},
      {"payload cut short", Raw(std::string("\x02", 1) + U32(1))},
      {"too many steps", Raw("\x03" + U32(1) + "\x11")},
      {"too many arguments",
       Raw("\x03" + U32(1) + std::string("\x00", 1) + U32(1) + "A" + std::string("\x00\x09", 2))},
      {"unknown kind", Raw("\x03" + U32(1) + std::string("\x00", 1) + U32(1) + "A" + "\x03")},
      {"unknown role", Raw("\x01" + U32(1) + "\x02" + U32(0))},
      {"unknown notification", Raw("\x05\x03" + U32(0) + U32(0))},
  };
  for (const Case& c : cases) {
    TFrameReader reader;
    reader.Append(c.Bytes.data(), c.Bytes.size());
    TFrame f;
    EXPECT_EQ(reader.Next(f), TFrameReader::TResult::Malformed) << c.What;
    EXPECT_FALSE(reader.Error().empty()) << c.What;
    EXPECT_EQ(reader.Next(f), TFrameReader::TResult::Malformed) << c.What << " stays broken";
  }
}

TEST(AutomationFrame, ACutFrameWaitsForTheRest) {
  const std::string bytes = EncodeFrame(TWelcomeFrame{1, 2, 3});
  TFrameReader reader;
  TFrame f;
  reader.Append(bytes.data(), bytes.size() - 1);
  EXPECT_EQ(reader.Next(f), TFrameReader::TResult::NeedMore);
  reader.Append(bytes.data() + bytes.size() - 1, 1);
  ASSERT_EQ(reader.Next(f), TFrameReader::TResult::Frame);
  EXPECT_EQ(std::get<TWelcomeFrame>(f), (TWelcomeFrame{1, 2, 3}));
  EXPECT_EQ(reader.Buffered(), 0u);
}

// 100 replies of 10,001 complex points (160 KB each), in the pieces the server and the
// client read and in others that straddle frames: the buffer grows once and keeps its
// memory through the stream; after the quiet time it gives it back.
TEST(AutomationFrame, AStreamOfLargeFramesGrowsTheBufferOnceAndTheQuietTimeGivesItBack) {
  TReplyFrame reply;
  reply.Value = Variant(std::vector<double>(20'002, 0.5));
  const std::string frame = EncodeFrame(reply);
  std::string stream;
  for (int i = 0; i < 100; ++i) stream += frame;
  for (const std::size_t piece : {std::size_t{65'536}, std::size_t{100'000}, frame.size()}) {
    FakeClock clock;
    TFrameReader reader;
    reader.SetClock(clock);
    std::vector<std::size_t> capacities;
    reader.CapacityChanged = [&](std::size_t capacity) { capacities.push_back(capacity); };
    int frames = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      clock.AdvanceMs(1);
      reader.Append(stream.data() + at, std::min(piece, stream.size() - at));
      for (TFrame f; reader.Next(f) == TFrameReader::TResult::Frame;) ++frames;
    }
    EXPECT_EQ(frames, 100) << piece;
    ASSERT_EQ(capacities.size(), 1u) << piece;
    const std::size_t grown = capacities[0];
    EXPECT_GE(grown, frame.size());
    EXPECT_EQ(reader.Settle(), 0u) << "still within the quiet time";
    clock.AdvanceMs(KeptBufferQuietMs - 1);
    EXPECT_EQ(reader.Settle(), 0u);
    EXPECT_EQ(reader.Capacity(), grown);
    clock.AdvanceMs(1);
    EXPECT_EQ(reader.Settle(), grown);
    EXPECT_LT(reader.Capacity(), KeptBufferSmall);
    // After the quiet time the first drain gives it back too, without a Settle.
    reader.Append(frame.data(), frame.size());
    TFrame f;
    ASSERT_EQ(reader.Next(f), TFrameReader::TResult::Frame);
    EXPECT_GT(reader.Capacity(), KeptBufferSmall) << "kept: frames of its size came";
    clock.AdvanceMs(KeptBufferQuietMs);
    const std::string small = EncodeFrame(TWelcomeFrame{1, 2, 3});
    reader.Append(small.data(), small.size());
    ASSERT_EQ(reader.Next(f), TFrameReader::TResult::Frame);
    EXPECT_LT(reader.Capacity(), KeptBufferSmall);
  }
}

// A reply whose value is a values array of `count` empty elements.
std::string EmptyElements(std::uint32_t count) {
  TReplyFrame reply;
  reply.Value = Variant(VariantArray(count));
  return EncodeFrame(reply);
}

// What a frame's values hold decoded is bounded, not only its length: an empty element is
// one byte on the wire and a whole Variant decoded. Up to the bound a frame is read (and
// its cost told, measured or decoded alike); one element past it the frame is refused, as
// is the frame of 16 million empty elements, before anything of them is allocated.
TEST(AutomationFrame, WhatAFramesValuesHoldDecodedIsBounded) {
  const std::uint32_t most = static_cast<std::uint32_t>(MaxFrameValueBytes / sizeof(Variant));
  // A call of member "M" with eight values arrays of 2,000,000 empty elements, written
  // byte by byte (building it from values would take the memory it is about).
  std::string body = "\x03" + U32(1) + std::string("\x00", 1) + U32(1) + "M" + std::string("\x02\x08", 2);
  for (std::size_t i = 0; i < MaxFrameArgs; ++i) body += "\x06" + U32(0) + U32(2'000'000) + std::string(2'000'000, '\0');
  const std::string sixteenMillion = Raw(body);
  ASSERT_LE(sixteenMillion.size(), MaxFrameBytes + 4u);
  TPathCall doubles;
  doubles.Member = "D";
  doubles.Args.push_back(Variant(std::vector<double>((MaxFrameBytes - 64) / 8, 0.5)));
  struct {
    const char* What;
    std::string Bytes;
    bool Read;
  } cases[] = {
      {"values array at the bound", EmptyElements(most), true},
      {"one element past it", EmptyElements(most + 1), false},
      {"16 million empty elements", sixteenMillion, false},
      {"the largest doubles array", EncodeFrame(TCallFrame{2, doubles}), true},
  };
  for (const auto& c : cases) {
    TFrameReader reader;
    reader.Append(c.Bytes.data(), c.Bytes.size());
    std::size_t measured = 0;
    const auto front = reader.FrontCost(measured);
    TFrame frame;
    std::size_t cost = 0;
    const auto taken = reader.Next(frame, &cost);
    if (c.Read) {
      EXPECT_EQ(front, TFrameReader::TResult::Frame) << c.What << ": " << reader.Error();
      EXPECT_EQ(taken, TFrameReader::TResult::Frame) << c.What;
      EXPECT_EQ(cost, measured) << c.What;
      EXPECT_LE(cost, sizeof(TFrame) + MaxFrameValueBytes) << c.What;
      EXPECT_GT(cost, MaxFrameValueBytes - 4 * sizeof(Variant)) << c.What;
    } else {
      EXPECT_EQ(front, TFrameReader::TResult::Malformed) << c.What;
      EXPECT_EQ(taken, TFrameReader::TResult::Malformed) << c.What;
      EXPECT_NE(reader.Error().find("once decoded"), std::string::npos) << c.What << ": " << reader.Error();
    }
  }
}

// The cost of the frame in front is that frame's while bytes of later frames arrive behind
// it (also across the buffer's growth and the erase of what was read), and the next
// frame's once it was taken: each time what Next reports.
TEST(AutomationFrame, TheFrontCostFollowsTheFrameInFront) {
  TPathCall small;
  small.Member = "S";
  small.Args.push_back(Variant(std::string("x")));
  TPathCall large;
  large.Member = "L";
  large.Args.push_back(Variant(std::string(100'000, 'y')));
  large.Args.push_back(Variant(std::vector<double>(1000, 0.5)));
  const std::string bytes = EncodeFrame(TCallFrame{1, small}) + EncodeFrame(TCallFrame{2, large}) +
                            EncodeFrame(TCallFrame{3, small}) + EncodeFrame(TWelcomeFrame{1, 2, 3});
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(piece);
    TFrameReader reader;
    std::vector<std::size_t> fronts;
    std::vector<std::size_t> taken;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.Append(bytes.data() + at, std::min(piece, bytes.size() - at));
      for (;;) {
        std::size_t front = 0;
        if (reader.FrontCost(front) != TFrameReader::TResult::Frame) break;
        fronts.push_back(front);
        // Asked again before it is taken: the same.
        std::size_t again = 0;
        ASSERT_EQ(reader.FrontCost(again), TFrameReader::TResult::Frame);
        EXPECT_EQ(again, front);
        // Taken only every other time it is whole, so later pieces arrive behind it.
        if (fronts.size() % 2 == 1 && at + piece < bytes.size()) break;
        TFrame frame;
        std::size_t cost = 0;
        ASSERT_EQ(reader.Next(frame, &cost), TFrameReader::TResult::Frame);
        taken.push_back(cost);
        EXPECT_EQ(cost, front);
      }
    }
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0], taken[2]);
    EXPECT_GT(taken[1], taken[0] + 100'000);
    EXPECT_EQ(taken[3], sizeof(TFrame));
  }
}

// A peer that only declares a large frame makes the reader hold what it sent, not what it
// declared.
TEST(AutomationFrame, ADeclaredLengthAloneReservesNothing) {
  std::string head(4, '\0');
  const std::uint32_t length = MaxFrameBytes;
  for (int i = 0; i < 4; ++i) head[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  head += '\x03';
  TFrameReader reader;
  reader.Append(head.data(), head.size());
  TFrame f;
  EXPECT_EQ(reader.Next(f), TFrameReader::TResult::NeedMore);
  EXPECT_LT(reader.Capacity(), 64u);
}

}  // namespace
