#pragma once
// What the analyzer box does with what reaches it over USB, apart from the bus: its
// controller (cold until our firmware is downloaded and released from reset, then warm
// after leaving the bus), its DSP memory, its EEPROM, and the measurement that answers
// every request record with a reply record. Points are answered from a known network at
// the frequency the box's own synthesizers make from the request's words, noise-free.
//
// Not thread-safe: the USB device that carries it (UsbBed.h) calls it under its own lock.

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/link/Eeprom.h"
#include "platform/UsbTransport.h"

// S11, S21, S12, S22 of the device under test at a frequency in Hz.
using TNetwork = std::function<std::array<std::complex<double>, 4>(double hz)>;

// The reference wave of a source port at a frequency: what the box's reference receiver
// reads. Not 1, so that a program that forgot to divide by it would show. The port is
// counted as in the point code: 0 port 1, 1 port 2.
std::complex<double> AnalyzerReferenceWave(int sourcePort, double hz);

struct TAnalyzerSetup {
  int Row = 2;                  // model row of the configuration in force
  TUsbDeviceIds Cold, Warm;     // the row's ids
  bool IsFX2 = true;            // CPU control register 0xE600, else 0x7F92
  int DspKind = 1;              // 0 none, 1 boot records (FX2) or hex words, 2 boot stream
  TEepromGuards Guards;
  bool StartsWarm = false;      // already running our firmware when plugged
  std::vector<std::uint8_t> Eeprom;  // the whole EEPROM; shorter is padded with 0xFF
  TNetwork Network;             // null: a thru (S21 = S12 = 1, S11 = S22 = 0)
  double Temperature = 25.0;    // answered to the status request
};

// The setup of model row `row` with the ids, guards and kinds of the configuration in force.
TAnalyzerSetup AnalyzerSetupForRow(int row);

// One anchor download as the controller received it.
struct TAnchorWrite {
  std::uint16_t Address = 0;
  std::vector<std::uint8_t> Data;
  bool CpuHeld = false;  // the CPU was held in reset when it arrived
};

class TAnalyzerCore {
 public:
  static constexpr std::size_t EepromSize = 0x28000;

  explicit TAnalyzerCore(TAnalyzerSetup setup);

  bool Warm() const;
  TUsbDeviceIds Ids() const;  // cold or warm

  // One control transfer of endpoint 0 that is not a standard request: the anchor load
  // (0xA0, cold and warm) and the vendor requests. Returns the bytes moved (filled into
  // `data` for an IN request) or a negative errno: -EPIPE when the box refuses (stalls) it.
  int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
              std::span<std::uint8_t> data);
  // True once after the CPU was released from reset with firmware downloaded: the box
  // leaves the bus and comes back warm (the carrier re-enumerates it).
  bool TakeReenumeration();
  // Back to how it was plugged (cold unless StartsWarm); EEPROM kept.
  void PowerCycle();
  // Back to cold, or to warm as when it already runs our firmware; EEPROM kept.
  void PowerCycle(bool warm);

  // Faults a test switches on.
  // The next `count` control requests of this code are refused (the box stalls them); -1
  // refuses every one. 0xA0 stands for the anchor loads.
  void RefuseRequest(std::uint8_t request, int count = -1);
  // After `accepted` more anchor loads the box refuses the rest: a download that breaks
  // off halfway. A negative count takes every load again.
  void RefuseAnchorLoadsAfter(int accepted);
  // The next EEPROM read moves this many bytes fewer than asked.
  void ShortenNextEepromRead(int missing);

  // Bytes written to the bulk OUT pipe; whole 32-byte records are answered in order, a
  // trailing part waits for the rest. Replies for points, 0xFFFF, 0xFFFB and 0xFFF4.
  void Write(std::span<const std::uint8_t> bytes);
  // Reply records waiting to go out on the bulk IN pipe.
  std::size_t RepliesReady() const;
  // Moves up to `count` replies (32 bytes each) to the end of `out`; returns how many.
  std::size_t TakeReplies(std::size_t count, std::vector<std::uint8_t>& out);
  // Drops every waiting reply (the bus was reset or the box unplugged).
  void DropReplies();

  // What the box saw.
  const std::vector<TAnchorWrite>& AnchorWrites() const;  // since construction, power cycles included
  bool CpuHeld() const;
  bool DspStarted() const;
  std::vector<std::uint8_t> DspWord(std::uint32_t address) const;  // empty when never written
  std::vector<std::uint8_t> Eeprom() const;
  std::uint64_t PointsAnswered() const;
  // The source frequency (Hz) and port decoded from the last point request.
  double LastFrequency() const;
  int LastSourcePort() const;
  // The receivers' local oscillator (Hz) of the last point request.
  double LastLoFrequency() const;
  // The DSP boot stream as received (rows that boot their DSP from a stream).
  std::vector<std::uint8_t> DspStream() const;
  // Every control transfer that reached the box ("control <request> <value> <index>
  // <length>", decimal) and every control record of the request stream but the batch's
  // end, the point setup and the status ("record <code>", four upper-case hex digits), in
  // the order they came; kept across power cycles.
  const std::vector<std::string>& RequestLog() const;

 private:
  using TRecord = std::array<std::uint8_t, 32>;

  int Vendor(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
             std::span<std::uint8_t> data, bool writeUnlocked);
  int Anchor(bool in, std::uint16_t address, std::span<std::uint8_t> data);
  int DspWrite(std::uint16_t value, std::uint16_t index, std::span<const std::uint8_t> data);
  int StreamWrite(std::uint16_t offset, std::uint16_t length, std::span<const std::uint8_t> data);
  int DspRead(std::uint16_t address, std::uint16_t words, std::span<std::uint8_t> data) const;
  void Reenumerate();
  void Answer(const TRecord& request);
  void AnswerPoint(const TRecord& request);
  std::size_t DspWordBytes() const;

  TAnalyzerSetup Setup;
  bool IsWarm = false;
  bool Reenumerated = false;
  bool Held = false;
  bool Downloaded = false;  // firmware went into the RAM while the CPU was held
  std::vector<std::uint8_t> Ram;
  std::vector<TAnchorWrite> Anchors;
  std::map<std::uint32_t, std::vector<std::uint8_t>> DspMemory;
  std::vector<std::uint8_t> Stream;
  bool Started = false;
  std::vector<std::uint8_t> EepromImage;
  bool WriteEnabled = false;
  std::vector<std::uint8_t> Pending;  // the start of a request record
  std::deque<TRecord> Replies;
  std::uint64_t Points = 0;
  double Frequency = std::numeric_limits<double>::quiet_NaN();  // none yet
  double LoFrequency = std::numeric_limits<double>::quiet_NaN();
  int SourcePort = -1;
  std::map<std::uint8_t, int> Refusals;
  int AnchorLoadsLeft = -1;  // -1: no limit
  int EepromShortfall = 0;
  std::vector<std::string> Log;
};
