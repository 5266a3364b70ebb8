#pragma once
// The frames of the automation socket, shared by the server and the client library.
// Qt-free.
//
// Layout (every integer little-endian):
//   frame     u32 length of what follows (type + payload, at most MaxFrameBytes), u8 type,
//             payload
//   string    u32 byte count, UTF-8 bytes (validated)
//   value     u8 tag, then by tag: 0 empty; 1 boolean u8 0/1; 2 i32; 3 double as the u64 of
//             its IEEE binary64 bits; 4 string; 5 doubles: i32 lower bound, u32 count,
//             count u64; 6 values: i32 lower bound, u32 count, count values of tags 0..4
//             (no array inside an array). A count is at most MaxArrayCount and never more
//             than the bytes left could hold.
//   args      u8 count (at most 8), that many values
//   HELLO     u32 version, u8 role (0 client, 1 bridge), string name
//   WELCOME   u32 version, u32 session id, u32 instance
//   CALL      u32 id, u8 step count (at most 16), per step string name + args, string
//             member, u8 kind (0 get, 1 put, 2 method), args
//   REPLY     u32 id, u32 status, value, string message, string interface, string source
//   NOTIFY    u8 kind (0 status, 1 go to local, 2 identification changed), i32 a, i32 b
//   DESCRIBE  string interface (empty: the whole contract)
//   CONTRACT  string text
// Anything else, bytes left over after a payload, a frame declaring more than
// MaxFrameBytes, or one whose values would hold more than MaxFrameValueBytes once decoded
// is malformed; the peer that sent it is closed.
//
// What a frame costs decoded: its strings' bytes, 8 bytes per double of a doubles array
// and sizeof(Variant) per element of a values array (an empty element is one byte on the
// wire and 48 decoded), counted while it is parsed and refused before it is allocated;
// beside them at most (MaxFrameSteps + 1) x MaxFrameArgs value slots and the frame itself.
// A frame without values arrays never costs more than its length.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/Clock.h"
#include "remote/KeptBuffer.h"
#include "remote/PathText.h"
#include "remote/Variant.h"

inline constexpr std::uint32_t AutomationProtocolVersion = 1;
inline constexpr std::uint32_t MaxFrameBytes = 16u * 1024u * 1024u;
inline constexpr std::uint32_t MaxArrayCount = 2'097'152;
inline constexpr std::size_t MaxFrameValueBytes = MaxFrameBytes;
inline constexpr std::size_t MaxFrameSteps = 16;
inline constexpr std::size_t MaxFrameArgs = 8;

enum class TFrameType : std::uint8_t {
  Hello = 1,
  Welcome = 2,
  Call = 3,
  Reply = 4,
  Notify = 5,
  Describe = 6,
  Contract = 7,
};

enum class TPeerRole : std::uint8_t { Client = 0, Bridge = 1 };
// Identity: some part of the instrument's identification text changed, or a bridge session
// opened; a is where the instrument stands (TInstrumentState), b is 0. A bridge that keeps
// the text asks for it again.
enum class TNotifyKind : std::uint8_t { Status = 0, GoToLocal = 1, Identity = 2 };
// Known: the identification names the instrument. None: no instrument is attached.
// Arriving: one is being probed or booted; its identification follows.
enum class TInstrumentState : std::int32_t { Known = 0, None = 1, Arriving = 2 };

struct THelloFrame {
  std::uint32_t Version = AutomationProtocolVersion;
  TPeerRole Role = TPeerRole::Client;
  std::string Name;
  bool operator==(const THelloFrame&) const = default;
};

struct TWelcomeFrame {
  std::uint32_t Version = AutomationProtocolVersion;
  std::uint32_t Session = 0;
  std::uint32_t Instance = 0;
  bool operator==(const TWelcomeFrame&) const = default;
};

struct TCallFrame {
  std::uint32_t Id = 0;
  TPathCall Call;
};

struct TReplyFrame {
  std::uint32_t Id = 0;
  std::uint32_t Status = 0;
  Variant Value;
  std::string Message;
  std::string Interface;
  std::string Source;
  bool operator==(const TReplyFrame&) const = default;
};

struct TNotifyFrame {
  TNotifyKind Kind = TNotifyKind::Status;
  std::int32_t A = 0;
  std::int32_t B = 0;
  bool operator==(const TNotifyFrame&) const = default;
};

struct TDescribeFrame {
  std::string Interface;
  bool operator==(const TDescribeFrame&) const = default;
};

struct TContractFrame {
  std::string Text;
  bool operator==(const TContractFrame&) const = default;
};

using TFrame = std::variant<THelloFrame, TWelcomeFrame, TCallFrame, TReplyFrame, TNotifyFrame,
                            TDescribeFrame, TContractFrame>;

// The whole frame, length prefix included.
std::string EncodeFrame(const TFrame& frame);
// Appends the frame to `out` without an intermediate copy.
void AppendFrame(std::string& out, const TFrame& frame);

// Reads frames from a byte stream that arrives in pieces of any size. Its buffer follows
// the kept-buffer rule (remote/KeptBuffer.h): a stream of large frames grows it once.
class TFrameReader {
 public:
  enum class TResult { Frame, NeedMore, Malformed };

  // The clock of the rule's quiet time; the installed monotonic clock when not set.
  void SetClock(const IClock& clock) { Time = &clock; }
  void Append(const char* data, std::size_t size);
  // The next complete frame, and what it costs decoded. Once Malformed it stays so: the
  // stream cannot be resynchronised.
  TResult Next(TFrame& frame, std::size_t* cost = nullptr);
  // The whole length (prefix included) the frame in front declares; false until its
  // prefix is here.
  bool FrontLength(std::size_t& bytes) const;
  // What the complete frame in front would cost decoded, without decoding it or taking it.
  TResult FrontCost(std::size_t& cost);
  // The id of the call frame in front once its id is here; false for another frame.
  bool FrontCallId(std::uint32_t& id) const;
  // Gives a drained buffer's memory back once the rule's quiet time has passed; the bytes
  // given back.
  std::size_t Settle();
  // Whether the buffer holds more than the rule always keeps (a Settle may give it back).
  bool KeepsLarge() const { return Buffer.capacity() > KeptBufferSmall; }
  // What the last Malformed said.
  const std::string& Error() const { return Why; }
  std::size_t Buffered() const { return Buffer.size() - Start; }
  // The memory the buffer holds.
  std::size_t Capacity() const { return Buffer.capacity(); }
  // Called with the new capacity whenever the buffer's memory changes (tests count them).
  std::function<void(std::size_t capacity)> CapacityChanged;

 private:
  // Makes room for `size` more bytes: the frame in front whole, once enough of it is here.
  void Grow(const char* data, std::size_t size);
  void Release();
  void Changed(std::size_t before);
  // The front frame's body once it is whole: NeedMore, or Malformed for a bad length.
  TResult FrontBody(std::string_view& body);
  std::int64_t NowMs() const { return (Time ? *Time : MonotonicClock()).NowMs(); }

  std::string Buffer;
  std::size_t Start = 0;
  bool Broken = false;
  // The frame in front's cost once measured: a frame held back waits in front while more
  // bytes arrive behind it, and measuring it again on each arrival went over every string
  // of it again (a 16 MiB frame as often as the peer's pieces came).
  bool FrontMeasured = false;
  std::size_t FrontMeasuredCost = 0;
  std::string Why;
  TKeptBuffer Keep;
  const IClock* Time = nullptr;
};

// One payload (after the type byte) of `type`; false with `error` when malformed.
bool DecodeFramePayload(TFrameType type, std::string_view payload, TFrame& frame,
                        std::string& error, std::size_t* cost = nullptr);
// What that payload would cost decoded (sizeof(TFrame) and its values), building nothing;
// false with `error` when malformed.
bool MeasureFramePayload(TFrameType type, std::string_view payload, std::size_t& cost,
                         std::string& error);
