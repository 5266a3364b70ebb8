#include "tests/support/EmulatedAnalyzer/AnalyzerCore.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "tests/support/EmulatedAnalyzer/SynthDecode.h"

// Named apart: the folder is built as one unit, where every file's unnamed namespace is one.
namespace AnalyzerWire {
namespace {

// The box's own numbers for what travels on the wire. The program has its names for them;
// the box keeps its own so that a wrong number on the program's side is a refusal here.
constexpr std::uint8_t LoadRequest = 0xA0;  // the controller's boot loader: RAM up and down
constexpr std::uint8_t ReqDspRead = 2;
constexpr std::uint8_t ReqEepromRead = 3;
constexpr std::uint8_t ReqEepromWrite = 5;
constexpr std::uint8_t ReqResync = 6;
constexpr std::uint8_t ReqDspBootBegin = 7;
constexpr std::uint8_t ReqDspWrite = 8;
constexpr std::uint8_t ReqDspStart = 10;
constexpr std::uint8_t ReqEepromWriteEnable = 11;

constexpr std::uint16_t CodeEndOfBatch = 0xFFFF;
constexpr std::uint16_t CodeMarker = 0xFFFB;
constexpr std::uint16_t CodeStatus = 0xFFF4;
constexpr std::uint16_t CodePointSetup = 0xFFFC;
constexpr std::uint16_t FirstControl = 0xFF00;

constexpr std::uint8_t DirectionIn = 0x80;
constexpr std::uint8_t VendorToDevice = 0x40;  // type vendor, recipient device

constexpr std::size_t RamSize = 0x10000;
constexpr std::uint16_t Fx2CpuRegister = 0xE600;
constexpr std::uint16_t EzUsbCpuRegister = 0x7F92;

// The boot port of a stream-booted DSP takes the stream in transfers of this size; a
// shorter one (an empty one included) is the stream's last, as a short packet ends a USB
// transfer.
constexpr std::size_t StreamTransferBytes = 1024;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutFloat(std::uint8_t* p, double v) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void PutComplex(std::uint8_t* p, std::complex<double> z) {
  PutFloat(p, z.real());
  PutFloat(p + 4, z.imag());
}

// The box's thermometer: a 10-bit two's-complement count of quarter degrees, truncated
// towards minus infinity and held within its range.
std::pair<std::uint8_t, std::uint8_t> TemperatureBytes(double celsius) {
  double q = std::floor(celsius * 4);
  if (std::isnan(q)) q = 0;
  const int quarters = static_cast<int>(std::clamp(q, -512.0, 511.0));
  return {static_cast<std::uint8_t>((quarters >> 2) & 0xFF), static_cast<std::uint8_t>((quarters & 3) << 6)};
}

}  // namespace
}  // namespace AnalyzerWire

std::complex<double> AnalyzerReferenceWave(int sourcePort, double hz) {
  // The coupler's slope and ripple and the length of the reference path, different per
  // port: magnitude 0.75 .. 1.55 on port 1, 0.55 .. 1.15 on port 2.
  const bool second = sourcePort != 0;
  const double ghz = hz * 1e-9;
  const double magnitude = (second ? 0.85 : 1.15) * (1 + 0.35 * std::cos(0.9 * ghz + (second ? 1.3 : 0.0)));
  const double delay = second ? 2.6e-9 : 1.9e-9;
  const double phase = (second ? 1.1 : 0.4) - 2 * std::numbers::pi * std::fmod(hz * delay, 1.0);
  return std::polar(magnitude, phase);
}

TAnalyzerSetup AnalyzerSetupForRow(int row) {
  TDevice device;
  device.ModelIndex = static_cast<std::uint8_t>(row);
  device.CopyModelRow();
  TAnalyzerSetup setup;
  setup.Row = row;
  setup.Cold = {device.GetColdVendorId(row), device.GetColdProductId(row), device.GetColdDeviceRelease(row)};
  setup.Warm = {device.GetWarmVendorId(row), device.GetWarmProductId(row), device.GetWarmDeviceRelease(row)};
  setup.IsFX2 = device.IsFX2 != 0;
  setup.DspKind = device.DspKind;
  setup.Guards = LoadEepromGuards();
  return setup;
}

TAnalyzerCore::TAnalyzerCore(TAnalyzerSetup setup) : Setup(std::move(setup)) {
  EepromImage = Setup.Eeprom;
  EepromImage.resize(EepromSize, 0xFF);
  Setup.Eeprom.clear();
  PowerCycle();
}

bool TAnalyzerCore::Warm() const { return IsWarm; }

TUsbDeviceIds TAnalyzerCore::Ids() const { return IsWarm ? Setup.Warm : Setup.Cold; }

void TAnalyzerCore::PowerCycle() { PowerCycle(Setup.StartsWarm); }

void TAnalyzerCore::RefuseRequest(std::uint8_t request, int count) { Refusals[request] = count; }

void TAnalyzerCore::RefuseAnchorLoadsAfter(int accepted) { AnchorLoadsLeft = accepted; }

void TAnalyzerCore::ShortenNextEepromRead(int missing) { EepromShortfall = std::max(missing, 0); }

void TAnalyzerCore::PowerCycle(bool warm) {
  IsWarm = warm;
  Reenumerated = false;
  Held = false;
  Downloaded = false;
  Ram.assign(AnalyzerWire::RamSize, 0);
  DspMemory.clear();
  Stream.clear();
  // A box plugged warm on a stream-booted row has its DSP running already: the stream is
  // what makes it warm.
  Started = warm && Setup.DspKind == 2;
  WriteEnabled = false;
  Pending.clear();
  Replies.clear();
}

bool TAnalyzerCore::TakeReenumeration() { return std::exchange(Reenumerated, false); }

// The controller leaves the bus and comes back running what it was given: a fresh USB
// session, so nothing of the old one's pipes survives.
void TAnalyzerCore::Reenumerate() {
  Reenumerated = true;
  IsWarm = true;
  Held = false;
  Downloaded = false;
  WriteEnabled = false;
  Pending.clear();
  Replies.clear();
}

int TAnalyzerCore::Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::span<std::uint8_t> data) {
  Log.push_back("control " + std::to_string(request) + " " + std::to_string(value) + " " + std::to_string(index) +
                " " + std::to_string(data.size()));
  // The unlock holds for the one request that follows it, whatever that is.
  const bool unlocked = std::exchange(WriteEnabled, false);
  if ((requestType & ~AnalyzerWire::DirectionIn) != AnalyzerWire::VendorToDevice) return -EPIPE;
  const bool in = (requestType & AnalyzerWire::DirectionIn) != 0;
  if (auto refusal = Refusals.find(request); refusal != Refusals.end() && refusal->second != 0) {
    if (refusal->second > 0) --refusal->second;
    return -EPIPE;
  }
  if (request == AnalyzerWire::LoadRequest && !in && AnchorLoadsLeft >= 0) {
    if (AnchorLoadsLeft == 0) return -EPIPE;
    --AnchorLoadsLeft;
  }
  if (request == AnalyzerWire::LoadRequest) return Anchor(in, value, data);
  return Vendor(in, request, value, index, data, unlocked);
}

int TAnalyzerCore::Anchor(bool in, std::uint16_t address, std::span<std::uint8_t> data) {
  if (in) {
    // The boot loader reads its RAM back as it writes it.
    const std::size_t count = std::min(data.size(), AnalyzerWire::RamSize - address);
    std::copy_n(Ram.begin() + address, count, data.begin());
    return static_cast<int>(count);
  }
  if (address + data.size() > AnalyzerWire::RamSize) return -EPIPE;
  Anchors.push_back({address, {data.begin(), data.end()}, Held});
  const std::uint16_t cpuRegister = Setup.IsFX2 ? AnalyzerWire::Fx2CpuRegister : AnalyzerWire::EzUsbCpuRegister;
  if (address == cpuRegister && data.size() == 1) {
    // Bit 0 is the reset line of the controller's CPU.
    const bool hold = (data[0] & 1) != 0;
    if (hold) {
      Held = true;
    } else if (Held) {
      Held = false;
      if (Downloaded) Reenumerate();
    }
    return 1;
  }
  std::copy(data.begin(), data.end(), Ram.begin() + address);
  if (Held && !data.empty()) Downloaded = true;
  return static_cast<int>(data.size());
}

int TAnalyzerCore::Vendor(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          std::span<std::uint8_t> data, bool writeUnlocked) {
  const bool streamBoot = Setup.DspKind == 2 && !IsWarm;
  if (!IsWarm) {
    // Before our firmware runs the controller knows only its boot loader; a box that boots
    // its DSP from a stream takes the stream from the firmware it starts with.
    if (!(streamBoot && request == AnalyzerWire::ReqDspWrite && !in)) return -EPIPE;
  }
  const bool wantsIn = request == AnalyzerWire::ReqDspRead || request == AnalyzerWire::ReqEepromRead;
  if (in != wantsIn) return -EPIPE;
  const std::uint32_t eepromAddress = value | (static_cast<std::uint32_t>(index) << 16);
  switch (request) {
    case AnalyzerWire::ReqDspRead:
      return DspRead(value, index, data);
    case AnalyzerWire::ReqEepromRead: {
      if (eepromAddress >= EepromSize) return 0;
      std::size_t count = std::min<std::size_t>(data.size(), EepromSize - eepromAddress);
      count -= std::min<std::size_t>(count, static_cast<std::size_t>(std::exchange(EepromShortfall, 0)));
      std::copy_n(EepromImage.begin() + eepromAddress, count, data.begin());
      return static_cast<int>(count);
    }
    case AnalyzerWire::ReqEepromWrite:
      if (!writeUnlocked || std::uint64_t{eepromAddress} + data.size() > EepromSize) return -EPIPE;
      std::copy(data.begin(), data.end(), EepromImage.begin() + eepromAddress);
      return static_cast<int>(data.size());
    case AnalyzerWire::ReqResync:
      // The firmware starts reading requests afresh: half a record left by an abandoned
      // write would shift every record after it.
      Pending.clear();
      return static_cast<int>(data.size());
    case AnalyzerWire::ReqDspBootBegin:
      Started = false;
      return static_cast<int>(data.size());
    case AnalyzerWire::ReqDspWrite:
      if (streamBoot) return StreamWrite(value, index, data);
      return DspWrite(value, index, data);
    case AnalyzerWire::ReqDspStart:
      Started = true;
      return static_cast<int>(data.size());
    case AnalyzerWire::ReqEepromWriteEnable:
      WriteEnabled = value == Setup.Guards.Value && index == Setup.Guards.Index;
      return static_cast<int>(data.size());
    default:
      return -EPIPE;  // not ours
  }
}

std::size_t TAnalyzerCore::DspWordBytes() const { return Setup.IsFX2 ? 4 : 3; }

int TAnalyzerCore::DspWrite(std::uint16_t value, std::uint16_t index, std::span<const std::uint8_t> data) {
  // The FX2 boards' DSP takes 32-bit words addressed by value and counted by index; the
  // older boards' takes 24-bit words counted by value and addressed by index.
  const std::size_t wordBytes = DspWordBytes();
  const std::uint32_t address = Setup.IsFX2 ? value : index;
  const std::size_t words = Setup.IsFX2 ? index : value;
  if (data.size() != words * wordBytes) return -EPIPE;
  for (std::size_t w = 0; w < words; ++w) {
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(w * wordBytes);
    DspMemory[address + static_cast<std::uint32_t>(w)].assign(first, first + static_cast<std::ptrdiff_t>(wordBytes));
  }
  // The older boards load their DSP through its memory port, which starts the program when
  // word 0 is written; the loader therefore writes it last.
  if (!Setup.IsFX2 && address == 0 && words > 0) Started = true;
  return static_cast<int>(data.size());
}

int TAnalyzerCore::DspRead(std::uint16_t address, std::uint16_t words, std::span<std::uint8_t> data) const {
  const std::size_t wordBytes = DspWordBytes();
  if (data.size() < std::size_t{words} * wordBytes) return -EPIPE;
  for (std::size_t w = 0; w < words; ++w) {
    const auto found = DspMemory.find(address + static_cast<std::uint32_t>(w));
    for (std::size_t b = 0; b < wordBytes; ++b) {
      data[w * wordBytes + b] = found != DspMemory.end() && b < found->second.size() ? found->second[b] : 0xFF;
    }
  }
  return static_cast<int>(words * wordBytes);
}

// The stream goes to the DSP's boot port in order: a transfer continues the stream where
// it stands, or starts it again at offset 0. The box cannot be told where the stream ends
// (the program only closes the device after the last piece), so it goes by the transfer
// size as USB does: the first transfer shorter than a full one (an empty one too) ends the
// stream; the DSP then runs it and the controller leaves the bus to come back warm. A
// stream of whole transfers therefore needs an empty one after it.
int TAnalyzerCore::StreamWrite(std::uint16_t offset, std::uint16_t length, std::span<const std::uint8_t> data) {
  if (data.size() != length) return -EPIPE;
  if (offset == 0 && offset != Stream.size()) {
    Stream.clear();
  } else if (offset != Stream.size()) {
    return -EPIPE;
  }
  Stream.insert(Stream.end(), data.begin(), data.end());
  if (data.size() < AnalyzerWire::StreamTransferBytes && !Stream.empty()) {
    Started = true;
    Reenumerate();
  }
  return static_cast<int>(data.size());
}

void TAnalyzerCore::Write(std::span<const std::uint8_t> bytes) {
  TRecord record;
  std::size_t at = 0;
  if (!Pending.empty()) {
    const std::size_t take = std::min(record.size() - Pending.size(), bytes.size());
    Pending.insert(Pending.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    at = take;
    if (Pending.size() < record.size()) return;
    std::copy(Pending.begin(), Pending.end(), record.begin());
    Pending.clear();
    Answer(record);
  }
  for (; bytes.size() - at >= record.size(); at += record.size()) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), record.size(), record.begin());
    Answer(record);
  }
  Pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
}

void TAnalyzerCore::Answer(const TRecord& request) {
  const std::uint16_t code = AnalyzerWire::Get16(request.data());
  if (code < AnalyzerWire::FirstControl) {
    AnswerPoint(request);
    return;
  }
  if (code != AnalyzerWire::CodeEndOfBatch && code != AnalyzerWire::CodeStatus &&
      code != AnalyzerWire::CodePointSetup) {
    char text[16];
    std::snprintf(text, sizeof text, "record %04X", code);
    Log.push_back(text);
  }
  TRecord reply{};
  AnalyzerWire::Put16(reply.data(), code);
  switch (code) {
    case AnalyzerWire::CodeEndOfBatch:
      break;
    case AnalyzerWire::CodeMarker:
      reply[2] = request[2];
      reply[3] = request[3];
      break;
    case AnalyzerWire::CodeStatus: {
      const auto [high, low] = AnalyzerWire::TemperatureBytes(Setup.Temperature);
      reply[2] = high;
      reply[3] = low;
      break;
    }
    default:
      return;  // carried out without a word back
  }
  Replies.push_back(reply);
}

void TAnalyzerCore::AnswerPoint(const TRecord& request) {
  TCmdRequest bytes;
  std::copy(request.begin(), request.end(), bytes.Bytes.begin());
  const TPointRequest point = TPointRequest::Decode(bytes);
  const TSynthHardware hardware = SynthHardwareOfRow(Setup.Row);
  Frequency = ChainFrequency(hardware, {point.SourcePllWord, point.SourceDdsWord, point.SourceFlags, point.SourceBand});
  LoFrequency = ChainFrequency(hardware, {point.LoPllWord, point.LoDdsWord, point.LoFlags, point.LoBand});
  SourcePort = (point.Code >> 14) & 1;
  ++Points;

  std::complex<double> a, b, r;
  // A chain whose PLL cannot lock puts out nothing for the receivers to see.
  if (std::isfinite(Frequency)) {
    const std::array<std::complex<double>, 4> s =
        Setup.Network ? Setup.Network(Frequency) : std::array<std::complex<double>, 4>{0.0, 1.0, 1.0, 0.0};
    r = AnalyzerReferenceWave(SourcePort, Frequency);
    // A is the port-1 test receiver, B the port-2 one: with port 1 driven they see the
    // reflection S11 and the transmission S21, with port 2 driven S12 and S22.
    a = (SourcePort == 0 ? s[0] : s[2]) * r;
    b = (SourcePort == 0 ? s[1] : s[3]) * r;
  }
  TRecord reply{};
  AnalyzerWire::Put16(reply.data(), point.Code);
  AnalyzerWire::PutComplex(reply.data() + 2, a);
  AnalyzerWire::PutComplex(reply.data() + 10, b);
  AnalyzerWire::PutComplex(reply.data() + 18, r);
  Replies.push_back(reply);
}

std::size_t TAnalyzerCore::RepliesReady() const { return Replies.size(); }

std::size_t TAnalyzerCore::TakeReplies(std::size_t count, std::vector<std::uint8_t>& out) {
  const std::size_t taken = std::min(count, Replies.size());
  out.reserve(out.size() + taken * sizeof(TRecord));
  for (std::size_t i = 0; i < taken; ++i) {
    out.insert(out.end(), Replies.front().begin(), Replies.front().end());
    Replies.pop_front();
  }
  return taken;
}

void TAnalyzerCore::DropReplies() { Replies.clear(); }

const std::vector<TAnchorWrite>& TAnalyzerCore::AnchorWrites() const { return Anchors; }
bool TAnalyzerCore::CpuHeld() const { return Held; }
bool TAnalyzerCore::DspStarted() const { return Started; }

std::vector<std::uint8_t> TAnalyzerCore::DspWord(std::uint32_t address) const {
  const auto found = DspMemory.find(address);
  return found == DspMemory.end() ? std::vector<std::uint8_t>{} : found->second;
}

std::vector<std::uint8_t> TAnalyzerCore::Eeprom() const { return EepromImage; }
std::uint64_t TAnalyzerCore::PointsAnswered() const { return Points; }
double TAnalyzerCore::LastFrequency() const { return Frequency; }
int TAnalyzerCore::LastSourcePort() const { return SourcePort; }
double TAnalyzerCore::LastLoFrequency() const { return LoFrequency; }
std::vector<std::uint8_t> TAnalyzerCore::DspStream() const { return Stream; }

const std::vector<std::string>& TAnalyzerCore::RequestLog() const { return Log; }
