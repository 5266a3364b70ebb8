#pragma once
// The records exchanged with the instrument once its controller runs our firmware: the
// 32-byte request and reply records, the control codes that share their numbering with
// measurement points, and the vendor requests of the control endpoint. Every record is
// encoded and decoded field by field in little-endian order.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "core/Types.h"
#include "engine/link/LittleEndian.h"
#include "engine/link/SynthRecord.h"

// Transport units.
inline constexpr std::size_t CmdRecordSize = 32;
inline constexpr std::size_t MaxBulkWriteBytes = 32768;  // 1024 requests per bulk write
inline constexpr std::size_t ReplyBlockBytes = 32000;    // 1000 replies per read
inline constexpr std::size_t MaxBulkWriteRecords = MaxBulkWriteBytes / CmdRecordSize;
inline constexpr std::size_t ReplyBlockRecords = ReplyBlockBytes / CmdRecordSize;

// Control codes (requests and replies); every code below FirstControlCode is a point.
enum TScannerCode : std::uint16_t {
  scEndOfBatch = 0xFFFF,
  scInit = 0xFFFE,
  scPointSetup = 0xFFFC,
  scResyncMarker = 0xFFFB,
  scReferenceSource = 0xFFF5,
  scStatus = 0xFFF4,
  scArmTrigger = 0xFFF3,
  scRFOut = 0xFFF2,
};
inline constexpr std::uint16_t FirstControlCode = 0xFF00;

inline constexpr bool IsControlCode(std::uint16_t code) { return code >= FirstControlCode; }

// Point code word: index in bits 0-13, source port in bit 14, the second frequency-offset
// pass kind in bit 15.
inline constexpr int MaxPointCodeIndex = 0x3FFF;

struct TPointCode {
  int Index = 0;                  // 0 .. 16383
  int SourcePort = 0;             // 0 port 1, 1 port 2
  bool SecondOffsetPass = false;  // the second frequency-offset pass kind
  friend bool operator==(const TPointCode&, const TPointCode&) = default;
};

// Index bits beyond 14 and ports other than 0 and 1 are the caller's bug; they are masked so
// that they can never turn a point into a control code.
std::uint16_t EncodePointCode(const TPointCode& point);
// Inline with DecodeReply below: both run once per reply on the hot path.
inline TPointCode DecodePointCode(std::uint16_t code) {
  return {code & MaxPointCodeIndex, (code >> 14) & 1, (code & 0x8000) != 0};
}

// The PLL word of a synthesizer record: N in bits 0-13, M's low four bits in 14-17, M's
// upper twelve bits in 20-31.
std::uint32_t MakePllWord(std::uint16_t n, std::uint16_t m);

// The level DAC word: the one's complement, in 16 bits, of the code clamped to 0..4095.
std::uint16_t MakeLevelDacWord(int dacCode);

// The IF bandwidth code: exponent e = floor(log10 B) - 1 as a signed high byte and the
// mantissa B / 10^e rounded half up as the low byte. A bandwidth that is not a positive
// finite number is coded as 1 Hz.
std::uint16_t MakeIFCode(double bandwidthHz);

// One request record as it travels on the bulk pipe; a batch is a contiguous array of them.
struct TCmdRequest {
  std::array<std::uint8_t, CmdRecordSize> Bytes{};

  std::uint16_t Code() const;
  // Bytes 2-3, the payload word of the resynchronisation marker.
  std::uint16_t Word2() const;
  // Byte 2, the payload byte of the reference-source and RF-output requests.
  std::uint8_t Byte2() const { return Bytes[2]; }

  friend bool operator==(const TCmdRequest&, const TCmdRequest&) = default;
};
static_assert(sizeof(TCmdRequest) == CmdRecordSize);

// The fields of a measurement point request, also carried by the end-of-batch request.
struct TPointRequest {
  std::uint16_t Code = 0;
  std::uint32_t SourcePllWord = 0;
  std::uint64_t SourceDdsWord = 0;  // 48 bits
  std::uint8_t SourceBand = 0;
  std::uint8_t SourceFlags = 0;
  std::uint32_t LoPllWord = 0;
  std::uint64_t LoDdsWord = 0;  // 48 bits
  std::uint8_t LoBand = 0;
  std::uint8_t LoFlags = 0;
  std::uint16_t AttenuatorWord = 0;
  std::uint16_t LevelDacWord = 0;

  TCmdRequest Encode() const;
  static TPointRequest Decode(const TCmdRequest& request);

  friend bool operator==(const TPointRequest&, const TPointRequest&) = default;
};

// A point request from the point's two synthesizer records and its source power words.
TPointRequest MakePointRequest(std::uint16_t code, const TSynthRecord& source,
                               const TSynthRecord& lo, std::uint16_t attenuatorWord,
                               std::uint16_t levelDacWord);

// The point-setup request (code 0xFFFC): timing and source port of the following points.
struct TPointSetupRequest {
  std::uint16_t DelayTicks = 0;  // settling delay before the point, 5 us ticks
  std::uint8_t SourcePort = 0;   // 0 port 1, 1 port 2
  std::uint8_t MirrorIF2 = 0;
  std::uint16_t IFCode = 0;
  std::uint16_t PortSwitchTicks = 0;

  TCmdRequest Encode() const;
  static TPointSetupRequest Decode(const TCmdRequest& request);

  friend bool operator==(const TPointSetupRequest&, const TPointSetupRequest&) = default;
};

// Control requests; all bytes not named are zero.
TCmdRequest MakeControlRequest(TScannerCode code);  // scInit, scStatus, scArmTrigger, ...
TCmdRequest MakeEndOfBatchRequest(const TPointRequest& pointFields);
TCmdRequest MakeResyncMarkerRequest(std::uint16_t counter);
TCmdRequest MakeReferenceSourceRequest(bool external);
TCmdRequest MakeRFOutRequest(bool on);

// One reply record as read from the bulk pipe.
struct TCmdReply {
  std::array<std::uint8_t, CmdRecordSize> Bytes{};

  std::uint16_t Code() const { return GetLE16(&Bytes[0]); }

  friend bool operator==(const TCmdReply&, const TCmdReply&) = default;
};
static_assert(sizeof(TCmdReply) == CmdRecordSize);

// What a reply means to the program.
enum class TReplyKind {
  Point,         // a measured point: A, B, R
  EndOfBatch,    // 0xFFFF: the range's sweep is complete
  Status,        // 0xFFF4: Temperature
  ResyncMarker,  // 0xFFFB: Counter
  Ignored,       // any other control code
};

struct TDecodedReply {
  std::uint16_t Code = 0;
  TReplyKind Kind = TReplyKind::Ignored;
  TComplex A, B, R;          // point replies: port-1 test, port-2 test, reference receiver
  double Temperature = 0.0;  // status replies, degrees Celsius
  std::uint16_t Counter = 0;  // marker replies
};

// Temperature of a status reply's bytes 2 and 3: a 10-bit two's-complement count of 0.25 C
// with bits 9-2 in byte 2 and bits 1-0 in the top bits of byte 3.
inline double DecodeTemperature(std::uint8_t byte2, std::uint8_t byte3) {
  const int quarters = static_cast<std::int8_t>(byte2) * 4 + (byte3 >> 6);
  return quarters * 0.25;
}

namespace ReplyFields {
static_assert(std::numeric_limits<float>::is_iec559, "replies carry IEEE single floats");
inline double GetFloat(const std::uint8_t* p) { return static_cast<double>(std::bit_cast<float>(GetLE32(p))); }
inline TComplex GetComplex(const std::uint8_t* p) { return {GetFloat(p), GetFloat(p + 4)}; }
}  // namespace ReplyFields

// Any 32 bytes decode; non-finite readings pass through as they are. Inline: the point
// replies are decoded a million times a second and more.
[[gnu::always_inline]] inline TDecodedReply DecodeReply(const TCmdReply& reply) {
  const std::uint8_t* b = reply.Bytes.data();
  TDecodedReply d;
  d.Code = reply.Code();
  if (!IsControlCode(d.Code)) {
    d.Kind = TReplyKind::Point;
    d.A = ReplyFields::GetComplex(b + 2);
    d.B = ReplyFields::GetComplex(b + 10);
    d.R = ReplyFields::GetComplex(b + 18);
    return d;
  }
  switch (d.Code) {
    case scEndOfBatch: d.Kind = TReplyKind::EndOfBatch; break;
    case scStatus:
      d.Kind = TReplyKind::Status;
      d.Temperature = DecodeTemperature(b[2], b[3]);
      break;
    case scResyncMarker:
      d.Kind = TReplyKind::ResyncMarker;
      d.Counter = GetLE16(b + 2);
      break;
    default: d.Kind = TReplyKind::Ignored; break;
  }
  return d;
}

// Replies as the instrument makes them (the demonstration mode and the test doubles).
TCmdReply EncodePointReply(std::uint16_t code, const TComplex& a, const TComplex& b,
                           const TComplex& r);
TCmdReply EncodeControlReply(std::uint16_t code, std::uint16_t word2 = 0);
TCmdReply EncodeStatusReply(double temperature);  // rounded down to 0.25 C, clamped


// Vendor requests of the control endpoint.
enum TVendorRequestCode : std::uint8_t {
  vrDspRead = 2,
  vrEepromRead = 3,
  vrEepromWrite = 5,
  vrResync = 6,
  vrDspBootBegin = 7,
  vrDspWrite = 8,
  vrDspStart = 10,
  vrEepromWriteEnable = 11,
};

enum class TVendorDirection { In, Out };

struct TVendorRequest {
  std::uint8_t Request = 0;
  TVendorDirection Direction = TVendorDirection::Out;
  std::uint16_t Value = 0;
  std::uint16_t Index = 0;
  friend bool operator==(const TVendorRequest&, const TVendorRequest&) = default;
};

// Direction of each vendor request of the protocol.
TVendorDirection VendorRequestDirection(TVendorRequestCode request);

// The requests with their values and indexes. EEPROM addresses carry bits 0-15 in the
// value and bits 16-31 in the index.
TVendorRequest DspReadRequest(std::uint16_t wordAddress, std::uint16_t wordCount);
TVendorRequest EepromReadRequest(std::uint32_t address);
TVendorRequest EepromWriteRequest(std::uint32_t address);
TVendorRequest ResyncRequest(std::uint16_t counter);
TVendorRequest DspBootBeginRequest();
TVendorRequest DspWriteRequest(std::uint16_t value, std::uint16_t index);
TVendorRequest DspStartRequest();
TVendorRequest EepromWriteEnableRequest(std::uint16_t guardValue, std::uint16_t guardIndex);
