#include "remote/AutomationFrame.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/TextCodec.h"

namespace {

enum ValueTag : std::uint8_t {
  TagEmpty = 0,
  TagBool = 1,
  TagInt = 2,
  TagDouble = 3,
  TagString = 4,
  TagDoubles = 5,
  TagValues = 6,
};

class TWriter {
 public:
  explicit TWriter(std::string& out) : Out(out) {}

  void U8(std::uint8_t v) { Out.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v) { LittleEndian(v); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U64(std::uint64_t v) { LittleEndian(v); }
  void Str(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    Out.append(s);
  }
  void Value(const Variant& v) {
    switch (v.kind()) {
      case Variant::Kind::Empty: U8(TagEmpty); break;
      case Variant::Kind::Bool: U8(TagBool); U8(v.asBool() ? 1 : 0); break;
      case Variant::Kind::Int: U8(TagInt); I32(v.asInt()); break;
      case Variant::Kind::Double: U8(TagDouble); U64(std::bit_cast<std::uint64_t>(v.asDouble())); break;
      case Variant::Kind::String: U8(TagString); Str(v.asString()); break;
      case Variant::Kind::DoubleArray: {
        U8(TagDoubles);
        I32(v.LowerBound);
        const auto& a = v.asDoubles();
        U32(static_cast<std::uint32_t>(a.size()));
        for (double d : a) U64(std::bit_cast<std::uint64_t>(d));
        break;
      }
      case Variant::Kind::VariantArray: {
        U8(TagValues);
        I32(v.LowerBound);
        const auto& a = v.asVariants();
        U32(static_cast<std::uint32_t>(a.size()));
        // Arrays inside arrays are not part of the protocol: written as empty so the
        // frame stays readable.
        for (const Variant& e : a) Value(e.isArray() ? Variant() : e);
        break;
      }
    }
  }
  void Args(const std::vector<Variant>& args) {
    U8(static_cast<std::uint8_t>(args.size()));
    for (const Variant& a : args) Value(a);
  }

 private:
  template <class T>
  void LittleEndian(T v) {
    char b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    Out.append(b, sizeof(T));
  }

  std::string& Out;
};

class TReader {
 public:
  // Measuring, nothing is built: only Cost and the checks.
  TReader(std::string_view bytes, bool build) : Bytes(bytes), Build(build) {}

  bool Fail(const char* why) {
    if (Error.empty()) Error = why;
    return false;
  }
  std::size_t Left() const { return Bytes.size() - Pos; }
  // Counts what the values hold once decoded, refused before it is allocated.
  bool Charge(std::size_t bytes) {
    Cost += bytes;
    return Cost <= MaxFrameValueBytes || Fail("values larger than 16 MiB once decoded");
  }
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return Fail("frame cut short");
    v = static_cast<std::uint8_t>(Bytes[Pos++]);
    return true;
  }
  bool U32(std::uint32_t& v) { return LittleEndian(v); }
  bool I32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool U64(std::uint64_t& v) { return LittleEndian(v); }
  bool Str(std::string& s) {
    std::uint32_t n = 0;
    if (!U32(n)) return false;
    if (n > Left()) return Fail("string longer than the frame");
    const std::string_view bytes = Bytes.substr(Pos, n);
    if (!IsValidUtf8(bytes)) return Fail("string is not UTF-8");
    if (!Charge(n)) return false;
    if (Build) s.assign(bytes);
    Pos += n;
    return true;
  }
  bool Value(Variant& v, bool inArray) {
    std::uint8_t tag = 0;
    if (!U8(tag)) return false;
    switch (tag) {
      case TagEmpty: v = Variant(); return true;
      case TagBool: {
        std::uint8_t b = 0;
        if (!U8(b)) return false;
        if (b > 1) return Fail("boolean neither 0 nor 1");
        v = Variant(b == 1);
        return true;
      }
      case TagInt: {
        std::int32_t i = 0;
        if (!I32(i)) return false;
        v = Variant(i);
        return true;
      }
      case TagDouble: {
        std::uint64_t bits = 0;
        if (!U64(bits)) return false;
        v = Variant(std::bit_cast<double>(bits));
        return true;
      }
      case TagString: {
        std::string s;
        if (!Str(s)) return false;
        v = Variant(std::move(s));
        return true;
      }
      case TagDoubles:
      case TagValues: {
        if (inArray) return Fail("array inside an array");
        std::int32_t lower = 0;
        std::uint32_t count = 0;
        if (!I32(lower) || !U32(count)) return false;
        if (count > MaxArrayCount) return Fail("array too long");
        // Checked before allocating: each element takes at least 8 or 1 bytes.
        const std::size_t least = tag == TagDoubles ? 8 : 1;
        if (count > Left() / least) return Fail("array longer than the frame");
        if (!Charge(std::size_t{count} * (tag == TagDoubles ? sizeof(double) : sizeof(Variant)))) return false;
        if (!Build) {
          if (tag == TagDoubles) {
            Pos += std::size_t{count} * 8;
            return true;
          }
          Variant element;
          for (std::uint32_t i = 0; i < count; ++i)
            if (!Value(element, true)) return false;
          return true;
        }
        if (tag == TagDoubles) {
          std::vector<double> a(count);
          for (auto& d : a) {
            std::uint64_t bits = 0;
            U64(bits);
            d = std::bit_cast<double>(bits);
          }
          v = Variant(std::move(a), lower);
        } else {
          VariantArray a(count);
          for (auto& e : a)
            if (!Value(e, true)) return false;
          v = Variant(std::move(a), lower);
        }
        return true;
      }
      default: return Fail("unknown value tag");
    }
  }
  bool Args(std::vector<Variant>& args) {
    std::uint8_t n = 0;
    if (!U8(n)) return false;
    if (n > MaxFrameArgs) return Fail("too many arguments");
    args.resize(n);
    for (auto& a : args)
      if (!Value(a, false)) return false;
    return true;
  }
  bool End() { return Left() == 0 || Fail("bytes after the payload"); }

  std::string Error;
  std::size_t Cost = 0;

 private:
  template <class T>
  bool LittleEndian(T& v) {
    if (Left() < sizeof(T)) return Fail("frame cut short");
    v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      v |= static_cast<T>(static_cast<std::uint8_t>(Bytes[Pos + i])) << (8 * i);
    Pos += sizeof(T);
    return true;
  }

  std::string_view Bytes;
  std::size_t Pos = 0;
  bool Build = true;
};

void WritePayload(TWriter& w, const TFrame& frame) {
  std::visit(
      [&w](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, THelloFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Hello));
          w.U32(f.Version);
          w.U8(static_cast<std::uint8_t>(f.Role));
          w.Str(f.Name);
        } else if constexpr (std::is_same_v<T, TWelcomeFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Welcome));
          w.U32(f.Version);
          w.U32(f.Session);
          w.U32(f.Instance);
        } else if constexpr (std::is_same_v<T, TCallFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Call));
          w.U32(f.Id);
          w.U8(static_cast<std::uint8_t>(f.Call.Steps.size()));
          for (const TPathStep& s : f.Call.Steps) {
            w.Str(s.Name);
            w.Args(s.Args);
          }
          w.Str(f.Call.Member);
          w.U8(static_cast<std::uint8_t>(f.Call.Kind));
          w.Args(f.Call.Args);
        } else if constexpr (std::is_same_v<T, TReplyFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Reply));
          w.U32(f.Id);
          w.U32(f.Status);
          w.Value(f.Value);
          w.Str(f.Message);
          w.Str(f.Interface);
          w.Str(f.Source);
        } else if constexpr (std::is_same_v<T, TNotifyFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Notify));
          w.U8(static_cast<std::uint8_t>(f.Kind));
          w.I32(f.A);
          w.I32(f.B);
        } else if constexpr (std::is_same_v<T, TDescribeFrame>) {
          w.U8(static_cast<std::uint8_t>(TFrameType::Describe));
          w.Str(f.Interface);
        } else {
          w.U8(static_cast<std::uint8_t>(TFrameType::Contract));
          w.Str(f.Text);
        }
      },
      frame);
}

}  // namespace

void AppendFrame(std::string& out, const TFrame& frame) {
  const std::size_t at = out.size();
  out.append(4, '\0');
  TWriter w(out);
  WritePayload(w, frame);
  const auto length = static_cast<std::uint32_t>(out.size() - at - 4);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

std::string EncodeFrame(const TFrame& frame) {
  std::string out;
  AppendFrame(out, frame);
  return out;
}

namespace {

bool ReadPayload(TReader& r, TFrameType type, TFrame& frame) {
  bool ok = false;
  switch (type) {
    case TFrameType::Hello: {
      THelloFrame f;
      std::uint8_t role = 0;
      ok = r.U32(f.Version) && r.U8(role) &&
           (role <= 1 || r.Fail("unknown role")) && r.Str(f.Name) && r.End();
      f.Role = static_cast<TPeerRole>(role);
      if (ok) frame = std::move(f);
      break;
    }
    case TFrameType::Welcome: {
      TWelcomeFrame f;
      ok = r.U32(f.Version) && r.U32(f.Session) && r.U32(f.Instance) && r.End();
      if (ok) frame = f;
      break;
    }
    case TFrameType::Call: {
      TCallFrame f;
      std::uint8_t steps = 0;
      std::uint8_t kind = 0;
      ok = r.U32(f.Id) && r.U8(steps) && (steps <= MaxFrameSteps || r.Fail("too many steps"));
      if (ok) {
        f.Call.Steps.resize(steps);
        for (TPathStep& s : f.Call.Steps)
          if (!(ok = r.Str(s.Name) && r.Args(s.Args))) break;
      }
      ok = ok && r.Str(f.Call.Member) && r.U8(kind) && (kind <= 2 || r.Fail("unknown kind")) &&
           r.Args(f.Call.Args) && r.End();
      f.Call.Kind = static_cast<TMemberKind>(kind);
      if (ok) frame = std::move(f);
      break;
    }
    case TFrameType::Reply: {
      TReplyFrame f;
      ok = r.U32(f.Id) && r.U32(f.Status) && r.Value(f.Value, false) && r.Str(f.Message) &&
           r.Str(f.Interface) && r.Str(f.Source) && r.End();
      if (ok) frame = std::move(f);
      break;
    }
    case TFrameType::Notify: {
      TNotifyFrame f;
      std::uint8_t kind = 0;
      ok = r.U8(kind) && (kind <= 2 || r.Fail("unknown notification")) && r.I32(f.A) &&
           r.I32(f.B) && r.End();
      f.Kind = static_cast<TNotifyKind>(kind);
      if (ok) frame = f;
      break;
    }
    case TFrameType::Describe: {
      TDescribeFrame f;
      ok = r.Str(f.Interface) && r.End();
      if (ok) frame = std::move(f);
      break;
    }
    case TFrameType::Contract: {
      TContractFrame f;
      ok = r.Str(f.Text) && r.End();
      if (ok) frame = std::move(f);
      break;
    }
    default: r.Fail("unknown frame type");
  }
  return ok;
}

}  // namespace

bool DecodeFramePayload(TFrameType type, std::string_view payload, TFrame& frame, std::string& error,
                        std::size_t* cost) {
  TReader r(payload, true);
  const bool ok = ReadPayload(r, type, frame);
  if (!ok) error = r.Error;
  if (ok && cost) *cost = sizeof(TFrame) + r.Cost;
  return ok;
}

bool MeasureFramePayload(TFrameType type, std::string_view payload, std::size_t& cost, std::string& error) {
  TReader r(payload, false);
  TFrame scratch;
  const bool ok = ReadPayload(r, type, scratch);
  if (!ok) error = r.Error;
  cost = sizeof(TFrame) + r.Cost;
  return ok;
}

TFrameReader::TResult TFrameReader::FrontBody(std::string_view& body) {
  if (Broken) return TResult::Malformed;
  std::size_t whole = 0;
  if (!FrontLength(whole)) return TResult::NeedMore;
  const std::size_t length = whole - 4;
  if (length > MaxFrameBytes || length == 0) {
    Broken = true;
    Why = length == 0 ? "empty frame" : "frame longer than 16 MiB";
    return TResult::Malformed;
  }
  if (Buffered() < whole) return TResult::NeedMore;
  body = std::string_view(Buffer.data() + Start + 4, length);
  return TResult::Frame;
}

bool TFrameReader::FrontLength(std::size_t& bytes) const {
  if (Buffered() < 4) return false;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Buffer[Start + i])) << (8 * i);
  bytes = 4 + std::size_t{length};
  return true;
}

bool TFrameReader::FrontCallId(std::uint32_t& id) const {
  if (Broken || Buffered() < 9 || static_cast<std::uint8_t>(Buffer[Start + 4]) != static_cast<std::uint8_t>(TFrameType::Call))
    return false;
  id = 0;
  for (int i = 0; i < 4; ++i)
    id |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Buffer[Start + 5 + i])) << (8 * i);
  return true;
}

TFrameReader::TResult TFrameReader::FrontCost(std::size_t& cost) {
  std::string_view body;
  const TResult result = FrontBody(body);
  if (result != TResult::Frame) return result;
  if (FrontMeasured) {
    cost = FrontMeasuredCost;
    return TResult::Frame;
  }
  const auto type = static_cast<TFrameType>(static_cast<std::uint8_t>(body[0]));
  if (!MeasureFramePayload(type, body.substr(1), cost, Why)) {
    Broken = true;
    return TResult::Malformed;
  }
  FrontMeasured = true;
  FrontMeasuredCost = cost;
  return TResult::Frame;
}

TFrameReader::TResult TFrameReader::Next(TFrame& frame, std::size_t* cost) {
  std::string_view body;
  const TResult result = FrontBody(body);
  if (result != TResult::Frame) return result;
  const std::size_t length = body.size();
  const auto type = static_cast<TFrameType>(static_cast<std::uint8_t>(body[0]));
  if (!DecodeFramePayload(type, body.substr(1), frame, Why, cost)) {
    Broken = true;
    return TResult::Malformed;
  }
  Start += 4 + length;
  FrontMeasured = false;
  if (Start == Buffer.size()) {
    Start = 0;
    if (Keep.Drained(Buffer.capacity(), NowMs())) {
      Release();
    } else {
      Buffer.clear();
    }
  } else if (Start > Buffer.size() / 2) {
    // Drop what was read once it is most of the buffer, so the buffer does not only grow.
    Buffer.erase(0, Start);
    Start = 0;
  }
  return TResult::Frame;
}

void TFrameReader::Append(const char* data, std::size_t size) {
  const std::size_t before = Buffer.capacity();
  if (Buffer.size() + size > before) Grow(data, size);
  Buffer.append(data, size);
  Keep.Holding(Buffer.size());
  Changed(before);
}

void TFrameReader::Grow(const char* data, std::size_t size) {
  if (Start > 0) {
    Buffer.erase(0, Start);
    Start = 0;
  }
  const std::size_t have = Buffer.size();
  std::size_t want = have + size;
  if (!Broken && want >= 4) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char byte = i < have ? Buffer[i] : data[i - have];
      length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(byte)) << (8 * i);
    }
    // The frame whole and the overshoot of a piece like this one into the next, so pieces
    // that straddle frames grow nothing either; only once a quarter of the frame is here,
    // so a declared length alone makes the reader hold little.
    const std::size_t frame = 4 + std::size_t{length};
    if (length <= MaxFrameBytes && want * 4 >= frame) want = std::max(want, frame + size);
  }
  if (want > Buffer.capacity()) Buffer.reserve(std::max(want, 2 * Buffer.capacity()));
}

void TFrameReader::Release() {
  const std::size_t before = Buffer.capacity();
  std::string().swap(Buffer);
  Start = 0;
  Keep.Released();
  Changed(before);
}

void TFrameReader::Changed(std::size_t before) {
  if (Buffer.capacity() != before && CapacityChanged) CapacityChanged(Buffer.capacity());
}

std::size_t TFrameReader::Settle() {
  if (Buffered() != 0 || !Keep.Quiet(Buffer.capacity(), NowMs())) return 0;
  const std::size_t capacity = Buffer.capacity();
  Release();
  return capacity;
}
