/*
 * Translates between settings and the byte layouts of the instrument's requests and replies, and
 * describes its vendor requests. A point request is made in two steps: MakePointRequest packs two
 * synthesizer records into register words, then Encode lays them out. The other requests put their
 * code in bytes 0-1 as well, so Code() can tell them apart before a matching Decode is chosen. The
 * vendor request builders only fill in a description; the session sends it separately from the
 * queued batches.
 */
#include "engine/link/UsbProtocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/link/LittleEndian.h"

// PutFloat copies the bit pattern of a float as it is, so the host's format must be the one on the
// wire.
static_assert(std::numeric_limits<float>::is_iec559, "replies carry IEEE single floats");

namespace {
constexpr std::uint64_t DdsWordMask = (std::uint64_t{1} << 48) - 1;

void PutFloat(std::uint8_t* p, double value) {
  PutLE32(p, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

void PutComplex(std::uint8_t* p, const TComplex& z) {
  PutFloat(p, z.Re);
  PutFloat(p + 4, z.Im);
}
}  // namespace

// Bit 14 carries the lowest bit of the source port and bit 15 the second offset pass. The index is
// masked first to keep it within its own range.
std::uint16_t EncodePointCode(const TPointCode& point) {
  std::uint16_t code = static_cast<std::uint16_t>(point.Index & MaxPointCodeIndex);
  if (point.SourcePort & 1) code |= 0x4000;
  if (point.SecondOffsetPass) code |= 0x8000;
  return code;
}

// N fills the word from bit 0, the low four bits of M go to bits 14-17 and its upper twelve to
// bits 20-31; bits 18-19 stay 0. N is not masked, so it must stay below 0x4000 or it would run
// into M. For example, N = 10 and M = 0x123 give 0x0120C00A.
std::uint32_t MakePllWord(std::uint16_t n, std::uint16_t m) {
  return std::uint32_t{n} | ((std::uint32_t{m} & 0xF) << 14) | ((std::uint32_t{m} & 0xFFF0) << 16);
}

std::uint16_t MakeLevelDacWord(int dacCode) {
  // The code is sent inverted: 0 gives 0xFFFF and 4095 gives 0xF000. Clamping to 12 bits first
  // keeps the top four bits set.
  return static_cast<std::uint16_t>(~std::clamp(dacCode, 0, 4095));
}

// Codes the bandwidth as mantissa x 10^exponent, with the signed exponent in the high byte and the
// mantissa in the low one. The exponent is chosen to leave two digits in the mantissa: 3000 Hz is
// 30 x 10^2, or 0x021E. The code for a bandwidth that is not finite and positive equals that of 1
// Hz, 10 x 10^-1.
std::uint16_t MakeIFCode(double bandwidthHz) {
  if (!std::isfinite(bandwidthHz) || bandwidthHz <= 0) return 0xFF0A;
  const int e = SaturatingCast<int>(std::floor(std::log10(bandwidthHz))) - 1;
  // Scaling by a power of ten that is exact keeps whole mantissas whole (7 Hz is 70 x 0.1).
  const double scaled = e >= 0 ? bandwidthHz / std::pow(10.0, e) : bandwidthHz * std::pow(10.0, -e);
  // Rounding can lift the mantissa to 100, as 9.96 Hz does with 99.6; that still fits the byte, so
  // the exponent needs no correction.
  const auto mantissa = SaturatingCast<std::uint8_t>(std::floor(scaled + 0.5));
  const auto exponent = static_cast<std::uint8_t>(std::clamp(e, -128, 127));
  return static_cast<std::uint16_t>((exponent << 8) | mantissa);
}

std::uint16_t TCmdRequest::Code() const { return GetLE16(&Bytes[0]); }
std::uint16_t TCmdRequest::Word2() const { return GetLE16(&Bytes[2]); }

// Bytes 2-13 hold the source chain and 14-25 the local oscillator in the same order, each DDS word
// cut to six bytes. Decode must follow any change of these offsets.
TCmdRequest TPointRequest::Encode() const {
  TCmdRequest r;
  std::uint8_t* b = r.Bytes.data();
  PutLE16(b + 0, Code);
  PutLE32(b + 2, SourcePllWord);
  PutLE(b + 6, SourceDdsWord & DdsWordMask, 6);
  b[12] = SourceBand;
  b[13] = SourceFlags;
  PutLE32(b + 14, LoPllWord);
  PutLE(b + 18, LoDdsWord & DdsWordMask, 6);
  b[24] = LoBand;
  b[25] = LoFlags;
  PutLE16(b + 26, AttenuatorWord);
  PutLE16(b + 28, LevelDacWord);
  return r;
}

TPointRequest TPointRequest::Decode(const TCmdRequest& request) {
  const std::uint8_t* b = request.Bytes.data();
  TPointRequest p;
  p.Code = GetLE16(b + 0);
  p.SourcePllWord = GetLE32(b + 2);
  p.SourceDdsWord = GetLE(b + 6, 6);
  p.SourceBand = b[12];
  p.SourceFlags = b[13];
  p.LoPllWord = GetLE32(b + 14);
  p.LoDdsWord = GetLE(b + 18, 6);
  p.LoBand = b[24];
  p.LoFlags = b[25];
  p.AttenuatorWord = GetLE16(b + 26);
  p.LevelDacWord = GetLE16(b + 28);
  return p;
}

// The records' DelayTicks have no place in a point request and are dropped here; the point setup
// request has a delay field of its own.
TPointRequest MakePointRequest(std::uint16_t code, const TSynthRecord& source,
                               const TSynthRecord& lo, std::uint16_t attenuatorWord,
                               std::uint16_t levelDacWord) {
  TPointRequest p;
  p.Code = code;
  p.SourcePllWord = MakePllWord(source.N, source.M);
  p.SourceDdsWord = source.DdsWord & DdsWordMask;
  p.SourceBand = source.Band;
  p.SourceFlags = source.Flags;
  p.LoPllWord = MakePllWord(lo.N, lo.M);
  p.LoDdsWord = lo.DdsWord & DdsWordMask;
  p.LoBand = lo.Band;
  p.LoFlags = lo.Flags;
  p.AttenuatorWord = attenuatorWord;
  p.LevelDacWord = levelDacWord;
  return p;
}

TCmdRequest TPointSetupRequest::Encode() const {
  TCmdRequest r;
  std::uint8_t* b = r.Bytes.data();
  PutLE16(b + 0, scPointSetup);
  PutLE16(b + 2, DelayTicks);
  b[4] = SourcePort;
  b[5] = MirrorIF2;
  PutLE16(b + 6, IFCode);
  PutLE16(b + 8, PortSwitchTicks);
  return r;
}

// The code in bytes 0-1 is not checked, so the caller must already know that this is a point setup
// request.
TPointSetupRequest TPointSetupRequest::Decode(const TCmdRequest& request) {
  const std::uint8_t* b = request.Bytes.data();
  TPointSetupRequest s;
  s.DelayTicks = GetLE16(b + 2);
  s.SourcePort = b[4];
  s.MirrorIF2 = b[5];
  s.IFCode = GetLE16(b + 6);
  s.PortSwitchTicks = GetLE16(b + 8);
  return s;
}

TCmdRequest MakeControlRequest(TScannerCode code) {
  TCmdRequest r;
  PutLE16(r.Bytes.data(), code);
  return r;
}

// Only the code is replaced: the synthesizer, attenuator and level fields of the given point go
// out again unchanged.
TCmdRequest MakeEndOfBatchRequest(const TPointRequest& pointFields) {
  TPointRequest p = pointFields;
  p.Code = scEndOfBatch;
  return p.Encode();
}

TCmdRequest MakeResyncMarkerRequest(std::uint16_t counter) {
  TCmdRequest r = MakeControlRequest(scResyncMarker);
  // The counter sits where Word2() reads it. Resync uses the same number for the vendor request
  // and the batches that follow it.
  PutLE16(&r.Bytes[2], counter);
  return r;
}

TCmdRequest MakeReferenceSourceRequest(bool external) {
  TCmdRequest r = MakeControlRequest(scReferenceSource);
  r.Bytes[2] = external ? 1 : 0;
  return r;
}

TCmdRequest MakeRFOutRequest(bool on) {
  TCmdRequest r = MakeControlRequest(scRFOut);
  r.Bytes[2] = on ? 1 : 0;
  return r;
}

// Each complex value takes eight bytes, real part first, and is narrowed from double to float.
TCmdReply EncodePointReply(std::uint16_t code, const TComplex& a, const TComplex& b,
                           const TComplex& r) {
  TCmdReply reply;
  PutLE16(&reply.Bytes[0], code);
  PutComplex(&reply.Bytes[2], a);
  PutComplex(&reply.Bytes[10], b);
  PutComplex(&reply.Bytes[18], r);
  return reply;
}

TCmdReply EncodeControlReply(std::uint16_t code, std::uint16_t word2) {
  TCmdReply reply;
  PutLE16(&reply.Bytes[0], code);
  PutLE16(&reply.Bytes[2], word2);
  return reply;
}

TCmdReply EncodeStatusReply(double temperature) {
  // Quarter steps, rounded down and held to the ten-bit signed range, -128 to 127.75. Byte 2 takes
  // the whole part and the top two bits of byte 3 the quarters: 25.5 becomes 102, sent as 25 and
  // 0x80, while -0.25 becomes 0xFF and 0xC0.
  const int quarters = std::clamp(SaturatingCast<int>(std::floor(temperature * 4)), -512, 511);
  TCmdReply reply = EncodeControlReply(scStatus);
  reply.Bytes[2] = static_cast<std::uint8_t>((quarters >> 2) & 0xFF);
  reply.Bytes[3] = static_cast<std::uint8_t>((quarters & 3) << 6);
  return reply;
}

TVendorDirection VendorRequestDirection(TVendorRequestCode request) {
  // Any code not named here counts as Out, so a new request that reads data must be added to this
  // test.
  return request == vrDspRead || request == vrEepromRead ? TVendorDirection::In
                                                          : TVendorDirection::Out;
}

namespace {
TVendorRequest Vendor(TVendorRequestCode request, std::uint16_t value = 0, std::uint16_t index = 0) {
  return {request, VendorRequestDirection(request), value, index};
}
std::uint16_t Low16(std::uint32_t x) { return static_cast<std::uint16_t>(x & 0xFFFF); }
std::uint16_t High16(std::uint32_t x) { return static_cast<std::uint16_t>(x >> 16); }
}  // namespace

TVendorRequest DspReadRequest(std::uint16_t wordAddress, std::uint16_t wordCount) {
  return Vendor(vrDspRead, wordAddress, wordCount);
}
TVendorRequest EepromReadRequest(std::uint32_t address) {
  // The 32-bit address is split over the two 16-bit fields: 0x12345 goes out as value 0x2345 and
  // index 1.
  return Vendor(vrEepromRead, Low16(address), High16(address));
}
TVendorRequest EepromWriteRequest(std::uint32_t address) {
  return Vendor(vrEepromWrite, Low16(address), High16(address));
}
TVendorRequest ResyncRequest(std::uint16_t counter) { return Vendor(vrResync, counter); }
TVendorRequest DspBootBeginRequest() { return Vendor(vrDspBootBegin); }
TVendorRequest DspWriteRequest(std::uint16_t value, std::uint16_t index) {
  return Vendor(vrDspWrite, value, index);
}
TVendorRequest DspStartRequest() { return Vendor(vrDspStart); }
TVendorRequest EepromWriteEnableRequest(std::uint16_t guardValue, std::uint16_t guardIndex) {
  return Vendor(vrEepromWriteEnable, guardValue, guardIndex);
}
