/*
 * Pins the USB wire format byte by byte: records are 32 bytes long and the multi-byte fields
 * checked here go low byte first. Requests are built by the encoders, compared with literal bytes
 * and then decoded again, so a layout mistake made alike in both directions still shows. Replies
 * take the opposite path, through the reply encoders into DecodeReply, which picks the kind from
 * the code in the first two bytes. The packers for single words are checked on their own with
 * values at and past their limits. The tests share no state and may run in any order.
 */
#include "engine/link/UsbProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using TBytes = std::array<std::uint8_t, 32>;

TEST(UsbProtocolRecords, PointRequestPlacesEveryFieldAtItsOffsetAndReadsBack) {
  TPointRequest p;
  // All the bytes set below differ from one another, so a swapped field or a reversed byte order
  // cannot pass unnoticed.
  p.Code = 0x1234;
  p.SourcePllWord = 0x89ABCDEF;
  p.SourceDdsWord = 0xA1A2A3A4A5A6;
  p.SourceBand = 0x51;
  p.SourceFlags = 0x52;
  p.LoPllWord = 0x01234567;
  p.LoDdsWord = 0xB1B2B3B4B5B6;
  p.LoBand = 0x61;
  p.LoFlags = 0x62;
  p.AttenuatorWord = 0x7172;
  p.LevelDacWord = 0x8182;
  // Offsets: code 0, source PLL 2, source DDS 6, band 12, flags 13, Lo PLL 14, Lo DDS 18, band 24,
  // flags 25, attenuator 26, level 28. Bytes 30 and 31 stay zero.
  const TBytes expected = {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2,
                           0xA1, 0x51, 0x52, 0x67, 0x45, 0x23, 0x01, 0xB6, 0xB5, 0xB4, 0xB3,
                           0xB2, 0xB1, 0x61, 0x62, 0x72, 0x71, 0x82, 0x81, 0x00, 0x00};
  const TCmdRequest request = p.Encode();
  EXPECT_EQ(request.Bytes, expected);
  EXPECT_EQ(request.Code(), 0x1234);
  EXPECT_EQ(TPointRequest::Decode(request), p);

  // The end-of-batch request carries the same point fields under its own code.
  TPointRequest end = p;
  end.Code = scEndOfBatch;
  TBytes endBytes = expected;
  endBytes[0] = endBytes[1] = 0xFF;
  EXPECT_EQ(MakeEndOfBatchRequest(p).Bytes, endBytes);
  EXPECT_EQ(TPointRequest::Decode(MakeEndOfBatchRequest(p)), end);
}

TEST(UsbProtocolRecords, DdsWordBitsBeyond48NeverSpillIntoTheNextField) {
  TPointRequest p;
  // A DDS field has six bytes on the wire but a wider member in memory. Written whole, the source
  // word would run from byte 6 into the band and flags at 12 and 13, so the encoder must drop the
  // top 16 bits.
  p.SourceDdsWord = 0xFFFF'FFFF'FFFF'FFFF;
  p.LoDdsWord = 0xFFFF'0000'0000'0001;
  const TPointRequest back = TPointRequest::Decode(p.Encode());
  EXPECT_EQ(back.SourceDdsWord, 0xFFFF'FFFF'FFFFu);
  EXPECT_EQ(back.SourceBand, 0);
  EXPECT_EQ(back.LoDdsWord, 1u);
  EXPECT_EQ(back.LoBand, 0);
}

TEST(UsbProtocolRecords, PointSetupRequestPlacesEveryFieldAtItsOffsetAndReadsBack) {
  TPointSetupRequest s;
  s.DelayTicks = 0x1122;
  s.SourcePort = 1;
  s.MirrorIF2 = 1;
  s.IFCode = 0xFF46;
  s.PortSwitchTicks = 0x07D0;
  // Starts zeroed, so the 22 bytes after the ten in head must also be sent as zeros.
  TBytes expected{};
  const std::uint8_t head[] = {0xFC, 0xFF, 0x22, 0x11, 0x01, 0x01, 0x46, 0xFF, 0xD0, 0x07};
  std::copy(std::begin(head), std::end(head), expected.begin());
  const TCmdRequest request = s.Encode();
  EXPECT_EQ(request.Bytes, expected);
  EXPECT_EQ(request.Code(), scPointSetup);
  EXPECT_EQ(TPointSetupRequest::Decode(request), s);
}

TEST(UsbProtocolRecords, ControlRequestsCarryOnlyTheirCodeAndPayload) {
  struct TCase {
    const char* Name;
    TCmdRequest Request;
    std::uint16_t Code;
    std::uint8_t Byte2, Byte3;
  };
  // The expected codes are plain numbers rather than the sc constants, so changing a constant by
  // mistake fails here instead of moving both sides together.
  const TCase cases[] = {
      {"init", MakeControlRequest(scInit), 0xFFFE, 0, 0},
      {"status", MakeControlRequest(scStatus), 0xFFF4, 0, 0},
      {"arm trigger", MakeControlRequest(scArmTrigger), 0xFFF3, 0, 0},
      {"resync marker", MakeResyncMarkerRequest(0xBEEF), 0xFFFB, 0xEF, 0xBE},
      {"internal reference", MakeReferenceSourceRequest(false), 0xFFF5, 0, 0},
      {"external reference", MakeReferenceSourceRequest(true), 0xFFF5, 1, 0},
      {"rf off", MakeRFOutRequest(false), 0xFFF2, 0, 0},
      {"rf on", MakeRFOutRequest(true), 0xFFF2, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes expected{};
    expected[0] = static_cast<std::uint8_t>(c.Code & 0xFF);
    expected[1] = static_cast<std::uint8_t>(c.Code >> 8);
    expected[2] = c.Byte2;
    expected[3] = c.Byte3;
    EXPECT_EQ(c.Request.Bytes, expected);
    EXPECT_EQ(c.Request.Code(), c.Code);
    EXPECT_EQ(c.Request.Byte2(), c.Byte2);
  }
  // Word2 joins bytes 2 and 3 low byte first: 0xEF and 0xBE give 0xBEEF.
  EXPECT_EQ(MakeResyncMarkerRequest(0xBEEF).Word2(), 0xBEEF);
}

TEST(UsbProtocolRecords, PointCodesBothWays) {
  struct TCase {
    TPointCode Point;
    std::uint16_t Code;
  };
  // The index fills bits 0-13, the second member bit 14 and the flag bit 15: {5, 1, true} is
  // 0x8000 + 0x4000 + 5 = 0xC005. The row giving 0xFFFF equals the end-of-batch code, so the
  // packing itself does not keep clear of control codes; the range of indexes in use has to.
  const TCase cases[] = {
      {{0, 1, false}, 0x4000},
      {{10000, 0, false}, 0x2710},
      {{5, 1, true}, 0xC005},
      {{5, 0, true}, 0x8005},
      {{16383, 1, true}, 0xFFFF},
      {{10000, 1, false}, 0x6710},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(EncodePointCode(c.Point), c.Code);
    EXPECT_EQ(DecodePointCode(c.Code), c.Point);
  }
  // The model's largest sweep keeps every point code, on either port, below the control codes.
  EXPECT_FALSE(IsControlCode(EncodePointCode({10000, 1, false})));
  // Control codes start at 0xFF00. With bits 14 and 15 both set, index 16128 (0x3F00) would
  // already reach it, and 16127 gives 0xFEFF, the last point code.
  EXPECT_TRUE(IsControlCode(0xFF00));
  EXPECT_FALSE(IsControlCode(0xFEFF));
}

TEST(UsbProtocolRecords, PllWordPacksNAndBothHalvesOfM) {
  // N takes bits 0-13, the low four bits of M go to bits 14-17 and its upper twelve to bits 20-31.
  // For M = 0x1234 that is 4 << 14 = 0x10000 and 0x123 << 20 = 0x12300000; adding N = 30 (0x1E)
  // gives 0x1231001E.
  EXPECT_EQ(MakePllWord(30, 0x1234), 0x1231001Eu);
  EXPECT_EQ(MakePllWord(0x3FFF, 0), 0x3FFFu);
  EXPECT_EQ(MakePllWord(0, 0xF), 0x3C000u);
  EXPECT_EQ(MakePllWord(0, 0xFFF0), 0xFFF00000u);
}

TEST(UsbProtocolRecords, PointRequestTakesTheSynthesizerRecordsBytes) {
  TSynthRecord source{0x0000'0A0B'0C0D'0E0F, 31, 0x0345, 14, 0x06, 18};
  TSynthRecord lo{0x0000'1A1B'1C1D'1E1F, 29, 0x0ABC, 20, 0x15, 45};
  const TCmdRequest request = MakePointRequest(0x4007, source, lo, 0x1234, MakeLevelDacWord(100)).Encode();
  const auto s = source.Encode();
  const auto l = lo.Encode();
  // The six DDS bytes lead the synthesizer record and are copied in the same order to offsets 6
  // and 18 of the request.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(request.Bytes[6 + i], s[i]) << i;
    EXPECT_EQ(request.Bytes[18 + i], l[i]) << i;
  }
  // The order flips here: the synthesizer record has flags at 14 and band at 15, while the request
  // puts band before flags.
  EXPECT_EQ(request.Bytes[12], s[15]);  // band
  EXPECT_EQ(request.Bytes[13], s[14]);  // flags
  EXPECT_EQ(request.Bytes[24], l[15]);
  EXPECT_EQ(request.Bytes[25], l[14]);
  const TPointRequest p = TPointRequest::Decode(request);
  EXPECT_EQ(p.Code, 0x4007);
  EXPECT_EQ(p.SourcePllWord, MakePllWord(31, 0x0345));
  EXPECT_EQ(p.LoPllWord, MakePllWord(29, 0x0ABC));
  EXPECT_EQ(p.AttenuatorWord, 0x1234);
  // Level 100 is 0x64, and its 16-bit complement is 0xFF9B.
  EXPECT_EQ(p.LevelDacWord, 0xFF9B);
}

TEST(UsbProtocolRecords, LevelDacWordIsTheComplementOfTheClampedCode) {
  // The code is clamped to 0..4095 before all 16 bits are inverted, so the top four bits always
  // end up set. 5000 becomes 4095 (0x0FFF) and then 0xF000; -7 becomes 0 and then 0xFFFF.
  const std::pair<int, std::uint16_t> cases[] = {
      {0, 0xFFFF}, {1, 0xFFFE}, {4095, 0xF000}, {-7, 0xFFFF}, {5000, 0xF000}, {0x0ABC, 0xF543}};
  for (auto [code, word] : cases) EXPECT_EQ(MakeLevelDacWord(code), word) << code;
}

TEST(UsbProtocolRecords, IFBandwidthCodes) {
  const double inf = std::numeric_limits<double>::infinity();
  // The high byte is a signed power of ten and the low byte a multiplier: 3e3 is 30 x 10^2, giving
  // 0x021E, and 7 is 70 x 10^-1, giving 0xFF46. Zero, negative and non-finite bandwidths all fall
  // back to 0xFF0A, the code for 1.
  const std::pair<double, std::uint16_t> cases[] = {
      {3e3, 0x021E},  {150, 0x010F}, {7, 0xFF46},     {100e3, 0x040A}, {10e3, 0x030A},
      {1.5e3, 0x020F}, {30, 0x001E}, {1, 0xFF0A},     {30e3, 0x031E},  {1.5, 0xFF0F},
      {0, 0xFF0A},    {-10, 0xFF0A}, {inf, 0xFF0A},   {-inf, 0xFF0A},
      {std::numeric_limits<double>::quiet_NaN(), 0xFF0A},
  };
  for (auto [bandwidth, code] : cases) EXPECT_EQ(MakeIFCode(bandwidth), code) << bandwidth;
}

TEST(UsbProtocolRecords, IFCodeOfEveryOfferedBandwidthReadsBackExactly) {
  // The instrument rebuilds B = m x 10^e: every bandwidth of the 1-1.5-2-3-5-7 series must
  // survive the coding.
  for (double decade = 1; decade <= 1e4; decade *= 10) {
    for (double step : {1.0, 1.5, 2.0, 3.0, 5.0, 7.0}) {
      const double b = step * decade;
      const std::uint16_t code = MakeIFCode(b);
      // The exponent byte must be read as signed: 0xFF means -1, not 255.
      const int e = static_cast<std::int8_t>(code >> 8);
      const int m = code & 0xFF;
      EXPECT_GE(m, 10);
      EXPECT_LE(m, 100);
      // The tolerance is relative because 10^-1 has no exact binary form.
      EXPECT_NEAR(m * std::pow(10.0, e), b, b * 1e-12) << b;
    }
  }
}

TEST(UsbProtocolReplies, PointReplyReadsAllThreeWavesFromTheirOffsets) {
  const TCmdReply reply = EncodePointReply(0x4102, {1.5, -2.25}, {3.0, 0.125}, {-0.5, 1024});
  // Six 32-bit floats follow the code: A at byte 2, B at 10, R at 18, real part first. 1.5 is
  // 0x3FC00000, sent as 00 00 C0 3F. These values fit a float exactly, which is why the decoded
  // doubles can be compared with equality.
  const TBytes expected = {0x02, 0x41, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0xC0, 0x00,
                           0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0xBF,
                           0x00, 0x00, 0x80, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(reply.Bytes, expected);
  const TDecodedReply d = DecodeReply(reply);
  EXPECT_EQ(d.Kind, TReplyKind::Point);
  EXPECT_EQ(d.Code, 0x4102);
  EXPECT_EQ(d.A, TComplex(1.5, -2.25));
  EXPECT_EQ(d.B, TComplex(3.0, 0.125));
  EXPECT_EQ(d.R, TComplex(-0.5, 1024));
}

TEST(UsbProtocolReplies, NonFiniteReadingsPassThrough) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TDecodedReply d = DecodeReply(EncodePointReply(7, {nan, inf}, {-inf, 0}, {1, nan}));
  // NaN never equals itself, so it needs isnan where the infinities can use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(d.A.Re));
  EXPECT_EQ(d.A.Im, inf);
  EXPECT_EQ(d.B.Re, -inf);
  EXPECT_TRUE(std::isnan(d.R.Im));
}

TEST(UsbProtocolReplies, ControlRepliesByCode) {
  struct TCase {
    std::uint16_t Code;
    TReplyKind Kind;
  };
  // Control codes without a reply kind of their own, such as the echo of init (0xFFFE), decode as
  // Ignored. 0xFEFF lies just below the control range and is a point even though a control encoder
  // made the record.
  const TCase cases[] = {
      {0xFFFF, TReplyKind::EndOfBatch}, {0xFFF4, TReplyKind::Status},
      {0xFFFB, TReplyKind::ResyncMarker}, {0xFF00, TReplyKind::Ignored},
      {0xFFFE, TReplyKind::Ignored},    {0xFFFC, TReplyKind::Ignored},
      {0xFFF2, TReplyKind::Ignored},    {0xFEFF, TReplyKind::Point},
  };
  for (const TCase& c : cases) {
    const TDecodedReply d = DecodeReply(EncodeControlReply(c.Code, 0x0203));
    EXPECT_EQ(d.Kind, c.Kind) << std::hex << c.Code;
    EXPECT_EQ(d.Code, c.Code);
  }
  EXPECT_EQ(DecodeReply(EncodeControlReply(scResyncMarker, 0xA55A)).Counter, 0xA55A);
}

TEST(UsbProtocolReplies, StatusTemperatureInQuarterDegrees) {
  struct TCase {
    std::uint8_t Byte2, Byte3;
    double Celsius;
  };
  // Byte 2 is the signed whole degree rounded down, and the top two bits of byte 3 add quarters:
  // 0xE7, 0x40 is -25 + 0.25 = -24.75. The low six bits of byte 3 are ignored, as 0x3F decoding to
  // 0.0 shows.
  const TCase cases[] = {
      {0x19, 0xC0, 25.75}, {0xFF, 0xC0, -0.25}, {0x80, 0x00, -128.0}, {0xE7, 0x40, -24.75},
      {0x2D, 0x00, 45.0},  {0x7F, 0xC0, 127.75}, {0x00, 0x3F, 0.0},   {0x00, 0x80, 0.5},
  };
  for (const TCase& c : cases) {
    TCmdReply reply = EncodeControlReply(scStatus);
    reply.Bytes[2] = c.Byte2;
    reply.Bytes[3] = c.Byte3;
    const TDecodedReply d = DecodeReply(reply);
    EXPECT_EQ(d.Kind, TReplyKind::Status);
    EXPECT_EQ(d.Temperature, c.Celsius) << int(c.Byte2) << " " << int(c.Byte3);
    // What the instrument sends for that temperature is what was decoded.
    const TCmdReply made = EncodeStatusReply(c.Celsius);
    EXPECT_EQ(made.Bytes[2], c.Byte2);
    // The mask is needed for the 0x3F row, whose low bits the encoder does not reproduce.
    EXPECT_EQ(made.Bytes[3], c.Byte3 & 0xC0);
  }
  // Temperatures outside the range are held at its ends instead of wrapping in the signed byte.
  EXPECT_EQ(DecodeReply(EncodeStatusReply(500)).Temperature, 127.75);
  EXPECT_EQ(DecodeReply(EncodeStatusReply(-500)).Temperature, -128.0);
}

TEST(UsbProtocolVendor, RequestsWithDirectionValueAndIndex) {
  struct TCase {
    TVendorRequest Request;
    std::uint8_t Code;
    TVendorDirection Direction;
    std::uint16_t Value, Index;
  };
  using D = TVendorDirection;
  // 32-bit arguments are split, low half in Value and high half in Index: 0x27FC8 gives 0x7FC8 and
  // 0x0002.
  const TCase cases[] = {
      {DspReadRequest(0x1234, 16), 2, D::In, 0x1234, 16},
      {EepromReadRequest(0x27FC8), 3, D::In, 0x7FC8, 0x0002},
      {EepromWriteRequest(0xABCD1234), 5, D::Out, 0x1234, 0xABCD},
      {ResyncRequest(0x0102), 6, D::Out, 0x0102, 0},
      {DspBootBeginRequest(), 7, D::Out, 0, 0},
      {DspWriteRequest(0x11, 0x22), 8, D::Out, 0x11, 0x22},
      {DspStartRequest(), 10, D::Out, 0, 0},
      {EepromWriteEnableRequest(0xA5A5, 0x5A5A), 11, D::Out, 0xA5A5, 0x5A5A},
  };
  for (const TCase& c : cases) {
    // The cast makes the trace print a number; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(int(c.Code));
    EXPECT_EQ(c.Request, (TVendorRequest{c.Code, c.Direction, c.Value, c.Index}));
  }
}

TEST(UsbProtocolRecords, TransportUnits) {
  // At 32 bytes a record this is 32768 bytes for one bulk write.
  EXPECT_EQ(MaxBulkWriteRecords, 1024u);
  EXPECT_EQ(ReplyBlockRecords, 1000u);
}

}  // namespace
