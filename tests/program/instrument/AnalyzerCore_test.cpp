// The emulated analyzer's box on its own, without USB: boot, DSP memory, EEPROM, vendor
// refusals and the replies, points checked against the program's own synthesizer plan.

#include "tests/support/EmulatedAnalyzer/AnalyzerCore.h"
#include "tests/support/EmulatedAnalyzer/BothPortsSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <compare>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "engine/power/Synthez716.h"
#include "engine/ranges/RawScanRange.h"
#include "engine/sweep/ScanBatch.h"
#include "tests/support/EmulatedAnalyzer/SynthDecode.h"
#include "tests/support/LinearSweep.h"
#include "tests/support/PlainRawRange.h"
#include "tests/support/ScanRangeModules.h"

// Named: the folder is built as one unit, where every file's unnamed namespace is one.
namespace AnalyzerCoreTests {

using TBytes = std::vector<std::uint8_t>;
using TSParams = std::array<std::complex<double>, 4>;

// The request type byte of a USB control transfer: 0x40 is a vendor request to the device with
// data going out, and 0xC0 sets bit 7 as well, which turns the data stage towards the host.
constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t VendorIn = 0xC0;
// In Hz, like the frequencies it is added to: a point at 100 MHz has its local oscillator near
// 110.7 MHz.
constexpr double IF = 10.7e6;

// Gives back what the box's Control returns: the count of bytes taken, which is 0 for a request
// without data, or a negative errno when the box refuses, -EPIPE standing for a stall. The data is
// a copy of the caller's, so a braced list can be passed.
int Out(TAnalyzerCore& box, std::uint8_t request, std::uint16_t value, std::uint16_t index, TBytes data = {}) {
  return box.Control(VendorOut, request, value, index, data);
}

// An IN request for `length` bytes; the bytes moved are left in `got`.
int In(TAnalyzerCore& box, std::uint8_t request, std::uint16_t value, std::uint16_t index, std::size_t length,
       TBytes& got) {
  // The filler differs from the 0x00 of cleared RAM and the 0xFF of erased memory that the tests
  // expect, so a byte the box claims to have moved but did not write shows up in those
  // comparisons.
  got.assign(length, 0xEE);
  const int moved = box.Control(VendorIn, request, value, index, got);
  // A short read leaves just the bytes moved. A refusal is negative and must not reach the cast,
  // which would turn it into a huge size; it leaves the buffer empty.
  got.resize(moved > 0 ? static_cast<std::size_t>(moved) : 0);
  return moved;
}

// Test data in which a shifted or misplaced piece is noticed: the step of 31 is odd, so the bytes
// repeat only after 256. With seed 7 they run 7, 38, 69 and so on, and the tenth, 286, wraps to
// 30.
TBytes Pattern(std::size_t count, int seed) {
  TBytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
  return bytes;
}

// A box that already runs its firmware, for tests of what lies behind the boot: a cold one answers
// the EEPROM and DSP requests with a stall. AnalyzerSetupForRow itself gives a cold start.
TAnalyzerSetup WarmSetup(int row) {
  TAnalyzerSetup setup = AnalyzerSetupForRow(row);
  setup.StartsWarm = true;
  return setup;
}

// Hands over one whole record in one piece. The tests that split records call the box's own Write
// with a part of the bytes.
void Write(TAnalyzerCore& box, const TCmdRequest& request) { box.Write(request.Bytes); }

// Empties the reply queue and decodes it in order. TakeReplies counts in records while the buffer
// is in bytes, so the loop steps by the record size and would leave out an incomplete record at
// the end.
std::vector<TDecodedReply> TakeAll(TAnalyzerCore& box) {
  TBytes bytes;
  box.TakeReplies(box.RepliesReady(), bytes);
  std::vector<TDecodedReply> replies;
  for (std::size_t at = 0; at + CmdRecordSize <= bytes.size(); at += CmdRecordSize) {
    TCmdReply reply;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), CmdRecordSize, reply.Bytes.begin());
    replies.push_back(DecodeReply(reply));
  }
  return replies;
}

std::complex<double> Z(const TComplex& c) { return {c.Re, c.Im}; }

// Within single precision of the expected value, relative to the readings' scale.
void ExpectRatio(std::complex<double> got, std::complex<double> want, const std::string& what) {
  // The 1 in the scale keeps a limit of 4e-7 where the expected value is 0, as for the reflection
  // of a thru; a purely relative limit would demand an exact 0 there. For a value of magnitude 1
  // the limit is 8e-7.
  EXPECT_LE(std::abs(got - want), 4e-7 * (1 + std::abs(want))) << what << ": " << got << " for " << want;
}

// ---- Setup of a row -------------------------------------------------------------------------

TEST(AnalyzerCoreSetup, RowsTakeTheirIdsKindsAndGuardsFromTheConfigurationInForce) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TDevice device;
  for (int row = 0; row < TDevice::ModelRowCount; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    // The row has to be chosen before CopyModelRow, which takes no row itself. IsFX2 and DspKind
    // are then compared as the copied row's, while the ids are asked for by row.
    device.ModelIndex = static_cast<std::uint8_t>(row);
    device.CopyModelRow();
    const TAnalyzerSetup setup = AnalyzerSetupForRow(row);
    EXPECT_EQ(setup.Row, row);
    EXPECT_EQ(setup.Cold, (TUsbDeviceIds{device.GetColdVendorId(row), device.GetColdProductId(row),
                                         device.GetColdDeviceRelease(row)}));
    EXPECT_EQ(setup.Warm, (TUsbDeviceIds{device.GetWarmVendorId(row), device.GetWarmProductId(row),
                                         device.GetWarmDeviceRelease(row)}));
    // The boot tests tell a cold box from a warm one by its ids, which works only while the two
    // sets differ in every row.
    EXPECT_NE(setup.Cold, setup.Warm);
    EXPECT_EQ(setup.IsFX2, device.IsFX2 != 0);
    EXPECT_EQ(setup.DspKind, device.DspKind);
    EXPECT_EQ(setup.Guards.Value, LoadEepromGuards().Value);
    EXPECT_EQ(setup.Guards.Index, LoadEepromGuards().Index);
    EXPECT_FALSE(setup.StartsWarm);
  }
}

// ---- Controller boot ------------------------------------------------------------------------

struct TBootCase {
  int Row;
  // A single byte written here steers the controller's CPU: 1 holds it, 0 lets it run. The address
  // depends on the row, 0xE600 for row 2 and 0x7F92 for row 0, so the test goes through one row of
  // each.
  std::uint16_t CpuRegister;
};

// The order is hold, download, release. The release is what makes the box leave the bus and return
// under its warm ids; neither the data nor the empty end record does so by itself.
TEST(AnalyzerCoreBoot, ColdControllerTakesItsFirmwareAndComesBackWarm) {
  for (const TBootCase c : {TBootCase{2, 0xE600}, TBootCase{0, 0x7F92}}) {
    SCOPED_TRACE(testing::Message() << "row " << c.Row);
    const TAnalyzerSetup setup = AnalyzerSetupForRow(c.Row);
    TAnalyzerCore box(setup);
    EXPECT_FALSE(box.Warm());
    EXPECT_EQ(box.Ids(), setup.Cold);
    TBytes got;
    // Only the boot loader answers before the firmware runs.
    EXPECT_EQ(In(box, vrEepromRead, 0, 0, 8, got), -EPIPE);

    EXPECT_EQ(Out(box, AnchorLoadRequest, c.CpuRegister, 0, {1}), 1);
    EXPECT_TRUE(box.CpuHeld());
    EXPECT_EQ(Out(box, AnchorLoadRequest, 0x0000, 0, {0x02, 0x01, 0x00}), 3);
    EXPECT_EQ(Out(box, AnchorLoadRequest, 0x0100, 0, Pattern(16, 7)), 16);
    EXPECT_EQ(Out(box, AnchorLoadRequest, 0xFFF8, 0, Pattern(16, 1)), -EPIPE);  // past the RAM
    EXPECT_EQ(Out(box, AnchorLoadRequest, 0x0000, 0, {}), 0);                   // the end record
    EXPECT_FALSE(box.TakeReenumeration());
    EXPECT_FALSE(box.Warm());

    EXPECT_EQ(Out(box, AnchorLoadRequest, c.CpuRegister, 0, {0}), 1);
    // Asking also clears the mark, so one departure is reported once and the second call finds
    // nothing.
    EXPECT_TRUE(box.TakeReenumeration());
    EXPECT_FALSE(box.TakeReenumeration());
    EXPECT_TRUE(box.Warm());
    EXPECT_FALSE(box.CpuHeld());
    EXPECT_EQ(box.Ids(), setup.Warm);

    const std::vector<TAnchorWrite>& log = box.AnchorWrites();
    // Six writes were sent and five are logged: the one refused at 0xFFF8, whose 16 bytes would
    // end at 0x10008, leaves no entry.
    ASSERT_EQ(log.size(), 5u);
    const std::uint16_t addresses[] = {c.CpuRegister, 0x0000, 0x0100, 0x0000, c.CpuRegister};
    const std::size_t sizes[] = {1, 3, 16, 0, 1};
    // Each entry keeps the state found before its write took effect. The first, which holds the
    // CPU, is therefore logged as not held, and the last, which releases it, as still held.
    const bool held[] = {false, true, true, true, true};
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].Address, addresses[i]) << i;
      EXPECT_EQ(log[i].Data.size(), sizes[i]) << i;
      EXPECT_EQ(log[i].CpuHeld, held[i]) << i;
    }
    // The loader reads its RAM back.
    ASSERT_EQ(In(box, AnchorLoadRequest, 0x0100, 0, 16, got), 16);
    EXPECT_EQ(got, Pattern(16, 7));

    // The program loads its firmware again into a warm box: it leaves once more.
    EXPECT_EQ(Out(box, AnchorLoadRequest, c.CpuRegister, 0, {1}), 1);
    // One byte downloaded while the CPU is held is enough for the release to count as a boot.
    // Without it the box would stay on the bus, as the next test shows.
    EXPECT_EQ(Out(box, AnchorLoadRequest, 0x0200, 0, {0xAA}), 1);
    EXPECT_EQ(Out(box, AnchorLoadRequest, c.CpuRegister, 0, {0}), 1);
    EXPECT_TRUE(box.TakeReenumeration());
    EXPECT_EQ(box.Ids(), setup.Warm);
  }
}

struct TNoBootCase {
  const char* Name;
  // Address and data of each write, sent in this order to a cold box of row 2, whose CPU register
  // is 0xE600.
  std::vector<std::pair<std::uint16_t, TBytes>> Downloads;
};

// The box leaves only if a release ends a hold during which at least one byte was downloaded. Each
// case lacks a part of that: no data, empty data, data sent before the hold, or a hold that did
// not take because of a wrong address or a wrong length.
TEST(AnalyzerCoreBoot, ReleaseWithoutFirmwareLoadedWhileHeldStaysOnTheBus) {
  const TNoBootCase cases[] = {
      {"release without a download", {{0xE600, {1}}, {0xE600, {0}}}},
      {"only empty downloads while held", {{0xE600, {1}}, {0x0000, {}}, {0xE600, {0}}}},
      {"downloaded while running, held and released empty", {{0x0000, {1, 2, 3}}, {0xE600, {1}}, {0xE600, {0}}}},
      {"the other controller's register holds nothing", {{0x7F92, {1}}, {0x0000, {1, 2, 3}}, {0x7F92, {0}}}},
      {"a two-byte write over the register holds nothing", {{0xE600, {1, 0}}, {0x0000, {1}}, {0xE600, {0}}}},
  };
  for (const TNoBootCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnalyzerCore box(AnalyzerSetupForRow(2));
    for (const auto& [address, data] : c.Downloads) {
      // The box takes these writes and reports their full length, 0 for an empty one. A sequence
      // that does not boot is thus no error to the sender and shows just in the state checked
      // below.
      EXPECT_EQ(Out(box, AnchorLoadRequest, address, 0, data), static_cast<int>(data.size()));
    }
    EXPECT_FALSE(box.TakeReenumeration());
    EXPECT_FALSE(box.Warm());
    EXPECT_FALSE(box.CpuHeld());
  }
}

struct TStreamCase {
  const char* Name;
  std::size_t Length;
  bool EmptyEnd;  // a stream of whole transfers ends with an empty one
};

// Row 6 has no separate controller download: the cold box takes the stream through vrDspWrite, in
// transfers of up to 1024 bytes, and a shorter one ends it. 2500 bytes go as 1024, 1024 and 452;
// 2048 bytes fill two transfers exactly and need an empty third to show the end.
TEST(AnalyzerCoreBoot, StreamBootedRowLeavesWhenItsStreamEnds) {
  const TStreamCase cases[] = {
      {"short last transfer", 2500, false},
      {"short single transfer", 10, false},
      {"whole transfers and an empty one", 2048, true},
  };
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TAnalyzerSetup setup = AnalyzerSetupForRow(6);
    ASSERT_EQ(setup.DspKind, 2);
    TAnalyzerCore box(setup);
    TBytes got;
    EXPECT_EQ(In(box, vrEepromRead, 0, 0, 8, got), -EPIPE);
    EXPECT_EQ(Out(box, vrDspBootBegin, 0, 0), -EPIPE);
    const TBytes stream = Pattern(c.Length, 3);
    for (std::size_t offset = 0; offset < stream.size(); offset += 1024) {
      // Checked before each piece, so a box that left after a whole transfer, with more of the
      // stream to come, would fail here.
      EXPECT_FALSE(box.TakeReenumeration()) << offset;
      const std::size_t length = std::min<std::size_t>(1024, stream.size() - offset);
      const TBytes piece(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                         stream.begin() + static_cast<std::ptrdiff_t>(offset + length));
      // In this stream the request's value is the offset of the piece and its index the length,
      // which has to agree with the data sent.
      EXPECT_EQ(Out(box, vrDspWrite, static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(length), piece),
                static_cast<int>(length));
    }
    if (c.EmptyEnd) {
      EXPECT_FALSE(box.TakeReenumeration());
      EXPECT_EQ(Out(box, vrDspWrite, static_cast<std::uint16_t>(stream.size()), 0), 0);
    }
    EXPECT_TRUE(box.TakeReenumeration());
    EXPECT_TRUE(box.Warm());
    EXPECT_EQ(box.Ids(), setup.Warm);
    EXPECT_TRUE(box.DspStarted());
    // The stream is kept as one run of bytes, so pieces lost, doubled or put together in the wrong
    // order would show.
    EXPECT_EQ(box.DspStream(), stream);
  }
}

// A transfer is taken if it continues where the last one ended and its stated length is that of
// its data. Both refused transfers are shorter than 1024 bytes, yet they must not count as the end
// of the stream.
TEST(AnalyzerCoreBoot, StreamTransfersOutOfOrderOrMislabelledAreRefused) {
  TAnalyzerCore box(AnalyzerSetupForRow(6));
  const TBytes first = Pattern(1024, 1);
  ASSERT_EQ(Out(box, vrDspWrite, 0, 1024, first), 1024);
  EXPECT_EQ(Out(box, vrDspWrite, 2048, 100, Pattern(100, 2)), -EPIPE);  // a gap
  EXPECT_EQ(Out(box, vrDspWrite, 1024, 99, Pattern(100, 2)), -EPIPE);   // length disagrees
  EXPECT_FALSE(box.TakeReenumeration());
  // Offset 0 starts the stream again.
  ASSERT_EQ(Out(box, vrDspWrite, 0, 1024, first), 1024);
  ASSERT_EQ(Out(box, vrDspWrite, 1024, 100, Pattern(100, 2)), 100);
  EXPECT_TRUE(box.TakeReenumeration());
  // 1124 is 1024 and 100: the restart at offset 0 dropped the first 1024 bytes. Had they been
  // kept, the stream would hold 2148.
  EXPECT_EQ(box.DspStream().size(), 1124u);
}

// Before the power cycle the box is given something of each kind to lose: controller RAM, warm
// ids, a DSP word and a reply not yet taken. The EEPROM byte is the one thing that must outlast
// it.
TEST(AnalyzerCoreBoot, PowerCycleForgetsAllButTheEeprom) {
  TAnalyzerSetup setup = AnalyzerSetupForRow(3);
  TAnalyzerCore box(setup);
  ASSERT_EQ(Out(box, AnchorLoadRequest, 0xE600, 0, {1}), 1);
  ASSERT_EQ(Out(box, AnchorLoadRequest, 0x0000, 0, {1, 2}), 2);
  ASSERT_EQ(Out(box, AnchorLoadRequest, 0xE600, 0, {0}), 1);
  ASSERT_TRUE(box.TakeReenumeration());
  ASSERT_EQ(Out(box, vrDspWrite, 5, 1, {1, 2, 3, 4}), 4);
  ASSERT_EQ(Out(box, vrEepromWriteEnable, setup.Guards.Value, setup.Guards.Index), 0);
  ASSERT_EQ(Out(box, vrEepromWrite, 0x10, 0, {0x42}), 1);
  Write(box, MakeControlRequest(scStatus));
  ASSERT_EQ(box.RepliesReady(), 1u);

  box.PowerCycle();
  EXPECT_FALSE(box.Warm());
  EXPECT_EQ(box.Ids(), setup.Cold);
  EXPECT_FALSE(box.TakeReenumeration());
  EXPECT_EQ(box.RepliesReady(), 0u);
  EXPECT_TRUE(box.DspWord(5).empty());
  EXPECT_EQ(box.Eeprom()[0x10], 0x42);
  TBytes got;
  ASSERT_EQ(In(box, AnchorLoadRequest, 0x0000, 0, 2, got), 2);
  // The loader answers on a cold box too, so the RAM can be read back: the {1, 2} downloaded above
  // has become zeros.
  EXPECT_EQ(got, (TBytes{0, 0}));

  // A power cycle returns the box to the state its setup starts in, which is not the cold one for
  // every setup. With StartsWarm it is warm again although no firmware was ever downloaded.
  setup.StartsWarm = true;
  TAnalyzerCore warm(setup);
  warm.PowerCycle();
  EXPECT_TRUE(warm.Warm());
  EXPECT_EQ(warm.Ids(), setup.Warm);
}

// ---- DSP ------------------------------------------------------------------------------------

TEST(AnalyzerCoreDsp, BootRecordsAreStoredAsWordsAndReadBack) {
  TAnalyzerCore box(WarmSetup(2));
  EXPECT_EQ(Out(box, vrDspBootBegin, 0, 0), 0);
  EXPECT_FALSE(box.DspStarted());
  const TBytes small = Pattern(3 * 4, 5);
  // On this row a word has 4 bytes, the request's value is the address of the first word and its
  // index the count of words.
  const TBytes large = Pattern(128 * 4, 9);
  ASSERT_EQ(Out(box, vrDspWrite, 0x0100, 3, small), 12);
  ASSERT_EQ(Out(box, vrDspWrite, 0x0200, 128, large), 512);
  EXPECT_EQ(box.DspWord(0x0101), TBytes(small.begin() + 4, small.begin() + 8));
  // The last of 128 words from 0x0200 lies at 0x0200 + 127 = 0x027F. Together with the empty word
  // at 0x0103, one past the small record, this pins both ends of a record.
  EXPECT_EQ(box.DspWord(0x027F), TBytes(large.end() - 4, large.end()));
  EXPECT_TRUE(box.DspWord(0x0103).empty());

  TBytes got;
  ASSERT_EQ(In(box, vrDspRead, 0x0100, 3, 12, got), 12);
  EXPECT_EQ(got, small);
  ASSERT_EQ(In(box, vrDspRead, 0x0200, 128, 512, got), 512);
  EXPECT_EQ(got, large);
  // A word never written reads as erased memory.
  ASSERT_EQ(In(box, vrDspRead, 0x0102, 2, 8, got), 8);
  // The read begins at the last word of the small record, bytes 8 to 11, and runs on into 0x0103,
  // which nothing has written.
  EXPECT_EQ(got, (TBytes{small[8], small[9], small[10], small[11], 0xFF, 0xFF, 0xFF, 0xFF}));

  // The count and the data disagree, or the read-back buffer is too small.
  EXPECT_EQ(Out(box, vrDspWrite, 0x0300, 2, Pattern(12, 1)), -EPIPE);
  // A refused write stores nothing, not even the two words its count would have covered.
  EXPECT_TRUE(box.DspWord(0x0300).empty());
  EXPECT_EQ(In(box, vrDspRead, 0x0100, 3, 8, got), -EPIPE);

  EXPECT_FALSE(box.DspStarted());
  EXPECT_EQ(Out(box, vrDspStart, 0, 0), 0);
  EXPECT_TRUE(box.DspStarted());
}

// Row 0 swaps the two fields: the value is the count and the index the address, and a word has 3
// bytes. 21 words from 0x0040 end at 0x0054. Writing word 0 starts the DSP, without a vrDspStart,
// so a loader has to send that word last.
TEST(AnalyzerCoreDsp, HexWordsAreCountedByValueAddressedByIndexAndWordZeroStarts) {
  TAnalyzerCore box(WarmSetup(0));
  ASSERT_EQ(Out(box, vrDspBootBegin, 0, 0), 0);
  const TBytes words = Pattern(21 * 3, 4);
  ASSERT_EQ(Out(box, vrDspWrite, 21, 0x0040, words), 63);
  EXPECT_EQ(box.DspWord(0x0040), TBytes(words.begin(), words.begin() + 3));
  EXPECT_EQ(box.DspWord(0x0054), TBytes(words.end() - 3, words.end()));
  EXPECT_EQ(Out(box, vrDspWrite, 2, 0x0060, Pattern(8, 1)), -EPIPE);
  EXPECT_FALSE(box.DspStarted());
  ASSERT_EQ(Out(box, vrDspWrite, 1, 0, {0x12, 0x34, 0x56}), 3);
  EXPECT_TRUE(box.DspStarted());
  EXPECT_EQ(box.DspWord(0), (TBytes{0x12, 0x34, 0x56}));
}

// ---- EEPROM ---------------------------------------------------------------------------------

constexpr TEepromGuards TestGuards{0x1234, 0xABCD};

// The guards differ from each other, so sending them swapped can be told from sending them right.
// The image of 100 bytes is much shorter than the EEPROM, which leaves erased bytes behind it to
// read.
TAnalyzerSetup EepromSetup() {
  TAnalyzerSetup setup = WarmSetup(3);
  setup.Guards = TestGuards;
  setup.Eeprom = Pattern(100, 11);
  return setup;
}

TEST(AnalyzerCoreEeprom, ReadsTheImagePaddedWithErasedBytesAndShortAtTheEnd) {
  TAnalyzerCore box(EepromSetup());
  TBytes got;
  ASSERT_EQ(In(box, vrEepromRead, 0, 0, 50, got), 50);
  EXPECT_EQ(got, Pattern(50, 11));
  ASSERT_EQ(In(box, vrEepromRead, 90, 0, 20, got), 20);
  const TBytes image = Pattern(100, 11);
  TBytes expected(image.begin() + 90, image.end());
  // Of the 20 bytes read from address 90, ten come from the image and ten from the erased part.
  expected.resize(20, 0xFF);
  EXPECT_EQ(got, expected);
  const std::uint32_t nearEnd = TAnalyzerCore::EepromSize - 4;
  // An address wider than 16 bits is split, the low half in the value and the rest in the index. A
  // read that reaches the end is cut short, here to 4 of 16 bytes, and one that starts at the end
  // moves 0 bytes; neither is an error.
  EXPECT_EQ(In(box, vrEepromRead, nearEnd & 0xFFFF, nearEnd >> 16, 16, got), 4);
  EXPECT_EQ(In(box, vrEepromRead, TAnalyzerCore::EepromSize & 0xFFFF, TAnalyzerCore::EepromSize >> 16, 16, got), 0);
  EXPECT_EQ(box.Eeprom().size(), TAnalyzerCore::EepromSize);
}

TEST(AnalyzerCoreEeprom, GuardedWriteStoresAndReadsBackAboveSixtyFourK) {
  TAnalyzerCore box(EepromSetup());
  const std::uint32_t address = 0x27FC8;
  const TBytes serial{'0', '0', '0', '0', '0', '0', '0', '7'};
  ASSERT_EQ(Out(box, vrEepromWriteEnable, TestGuards.Value, TestGuards.Index), 0);
  // 0x27FC8 goes out as value 0x7FC8 and index 2. The unlock has to be the request directly before
  // the write.
  ASSERT_EQ(Out(box, vrEepromWrite, address & 0xFFFF, address >> 16, serial), 8);
  TBytes got;
  ASSERT_EQ(In(box, vrEepromRead, address & 0xFFFF, address >> 16, 8, got), 8);
  EXPECT_EQ(got, serial);
  EXPECT_EQ(box.Eeprom()[address + 7], '7');
  EXPECT_EQ(box.Eeprom()[address & 0xFFFF], 0xFF);  // not folded into the first 64 KiB
}

struct TRefusedWriteCase {
  const char* Name;
  // Brings a fresh box to the state in which the write is tried.
  std::function<void(TAnalyzerCore&)> Before;
  std::uint32_t Address;
};

// An unlock serves one write and is lost to any other request, even a read. Wrong guards are not
// refused themselves: the request returns 0 and it is the write after it that stalls.
TEST(AnalyzerCoreEeprom, WritesWithoutAFreshUnlockAreRefused) {
  const auto unlock = [](TAnalyzerCore& box) {
    // A failed ASSERT leaves just this lambda, not the test, so the case that called it would
    // still go on to its checks.
    ASSERT_EQ(Out(box, vrEepromWriteEnable, TestGuards.Value, TestGuards.Index), 0);
  };
  const TRefusedWriteCase cases[] = {
      {"no unlock", [](TAnalyzerCore&) {}, 0x10},
      {"wrong first guard",
       [](TAnalyzerCore& box) { ASSERT_EQ(Out(box, vrEepromWriteEnable, TestGuards.Value + 1, TestGuards.Index), 0); },
       0x10},
      {"guards swapped",
       [](TAnalyzerCore& box) { ASSERT_EQ(Out(box, vrEepromWriteEnable, TestGuards.Index, TestGuards.Value), 0); },
       0x10},
      {"another request between",
       [unlock](TAnalyzerCore& box) {
         unlock(box);
         TBytes got;
         ASSERT_EQ(In(box, vrEepromRead, 0, 0, 1, got), 1);
       },
       0x10},
      {"unlock used by the write before",
       [unlock](TAnalyzerCore& box) {
         unlock(box);
         ASSERT_EQ(Out(box, vrEepromWrite, 0x20, 0, {0x55}), 1);
       },
       0x10},
      {"past the end", unlock, TAnalyzerCore::EepromSize - 1},
  };
  for (const TRefusedWriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnalyzerCore box(EepromSetup());
    c.Before(box);
    // Taken after the preparation, since one case writes a byte there with a valid unlock. What
    // must not change is the content from here on.
    const TBytes before = box.Eeprom();
    // Two bytes are sent, so at the last address one would fit and one would not. The write is
    // refused as a whole, whereas a read there would be cut short.
    EXPECT_EQ(Out(box, vrEepromWrite, c.Address & 0xFFFF, static_cast<std::uint16_t>(c.Address >> 16), {1, 2}), -EPIPE);
    EXPECT_EQ(box.Eeprom(), before);
  }
}

// ---- Vendor requests the box refuses --------------------------------------------------------

struct TRefusalCase {
  const char* Name;
  std::uint8_t RequestType;
  std::uint8_t Request;
  std::size_t Length;
  int Expected;
};

// The box answers vendor requests made to the device itself, each in its own direction. 0x21 is a
// class request, 0x41 goes to an interface and 0xC2 to an endpoint, so all three stall whatever
// their request number. The box is warm, so no refusal comes from a missing boot.
TEST(AnalyzerCoreVendor, UnknownRequestsAndWrongDirectionsStall) {
  const TRefusalCase cases[] = {
      {"resynchronisation", VendorOut, vrResync, 0, 0},
      {"unknown out", VendorOut, 9, 0, -EPIPE},
      {"unknown in", VendorIn, 4, 4, -EPIPE},
      {"EEPROM read sent out", VendorOut, vrEepromRead, 4, -EPIPE},
      {"DSP read sent out", VendorOut, vrDspRead, 4, -EPIPE},
      {"EEPROM write asked in", VendorIn, vrEepromWrite, 4, -EPIPE},
      {"DSP start asked in", VendorIn, vrDspStart, 0, -EPIPE},
      {"resynchronisation asked in", VendorIn, vrResync, 0, -EPIPE},
      {"class request", 0x21, vrResync, 0, -EPIPE},
      {"vendor request to an interface", 0x41, vrResync, 0, -EPIPE},
      {"vendor request to an endpoint", 0xC2, vrEepromRead, 4, -EPIPE},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnalyzerCore box(WarmSetup(2));
    TBytes data(c.Length, 0);
    EXPECT_EQ(box.Control(c.RequestType, c.Request, 1, 0, data), c.Expected);
  }
}

// ---- Requests and replies -------------------------------------------------------------------

// The program's plan for a point at f on the current row: source within the IF accuracy,
// local oscillator one IF above the source found.
TCmdRequest PlannedPoint(TSynt716& synt, std::uint16_t code, double f) {
  TSynthRecord source, lo;
  synt.SourceChain.TolAbove = synt.SourceChain.TolBelow = synt.IFAccuracy;
  EXPECT_TRUE(synt.FirstSourceSetting(source, f + IF, f, f)) << f;
  // The local oscillator is aimed at the frequency the source really reaches, not at f, so that
  // the source's own error does not add to that of the difference. The source setting must
  // therefore be found first.
  EXPECT_TRUE(synt.FirstLoSetting(lo, f + IF, f, synt.GetRecordFrequency(source) + IF)) << f;
  return MakePointRequest(code, source, lo, 0x1234, 0x0F0F).Encode();
}

struct TPathKind {
  bool Mixed, Aux, Undivided;
  int Multiplier;
  // The ordering is what lets the kinds be kept in a std::set.
  auto operator<=>(const TPathKind&) const = default;
};

struct TDecodeRowCase {
  int Row;
  std::vector<double> Frequencies;  // Hz
  // Kinds of signal path that at least one of the frequencies has to take. This guards the list
  // itself: if a change in the plan moved the points off a path, the test would fail instead of
  // silently checking less.
  std::set<TPathKind> MustCover;
};

TEST(AnalyzerCorePoints, SourceAndLocalOscillatorDecodeToThePlannedFrequencies) {
  const double MHz = 1e6;
  const TDecodeRowCase rows[] = {
      {2,
       {0.3 * MHz, 5 * MHz, 9.999 * MHz, 100 * MHz, 598.7333 * MHz, 799.9 * MHz, 800 * MHz, 999 * MHz, 1050 * MHz,
        1234.567891 * MHz, 1599.999 * MHz, 1600 * MHz, 1700 * MHz, 2199.5 * MHz, 2200 * MHz, 2500 * MHz, 3200 * MHz,
        3600 * MHz},
       {{true, false, true, 1}, {true, true, true, 1}, {false, false, false, 1}, {false, false, true, 1}}},
      {6,
       {0.3 * MHz, 5 * MHz, 100 * MHz, 585.7333 * MHz, 1200 * MHz, 1650 * MHz, 2000 * MHz, 3199 * MHz, 3300 * MHz,
        3900 * MHz, 4567.891 * MHz, 5500 * MHz, 5600 * MHz, 6400 * MHz, 7000 * MHz, 8000 * MHz},
       {{true, false, true, 1},
        {true, true, true, 1},
        {false, false, false, 1},
        {false, false, true, 1},
        {false, false, true, 2},
        {false, false, true, 3}}},
  };
  for (const TDecodeRowCase& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << row.Row);
    // The plan is made for the current row, so the row is installed before the plan is asked for,
    // and the box is set up for the same one.
    InstallScanRangeModules(row.Row);
    TSynt716 synt;
    TAnalyzerCore box(WarmSetup(row.Row));
    const TSynthHardware hardware = SynthHardwareOfRow(row.Row);
    std::set<TPathKind> covered;
    int index = 0;
    for (double f : row.Frequencies) {
      SCOPED_TRACE(testing::Message() << f << " Hz");
      const int port = index % 2;
      const TCmdRequest request = PlannedPoint(synt, EncodePointCode({index++, port, false}), f);
      Write(box, request);
      // The plan's tolerance and the rounding of two computations of the same words.
      EXPECT_LE(std::fabs(box.LastFrequency() - f), synt.IFAccuracy + 1e-5);
      // Measured from the decoded source frequency rather than from f, as the plan was made: the
      // distance between the two has to be one IF within the accuracy.
      EXPECT_LE(std::fabs(box.LastLoFrequency() - (box.LastFrequency() + IF)), synt.IFAccuracy + 1e-5);
      EXPECT_EQ(box.LastSourcePort(), port);
      const TPointRequest fields = TPointRequest::Decode(request);
      const TChainPath path = DecodeChainPath(
          hardware, {fields.SourcePllWord, fields.SourceDdsWord, fields.SourceFlags, fields.SourceBand});
      covered.insert({path.Mixed, path.Aux, path.Undivided, path.Multiplier});
    }
    EXPECT_EQ(box.PointsAnswered(), row.Frequencies.size());
    for (const TPathKind& kind : row.MustCover) {
      EXPECT_TRUE(covered.count(kind)) << "no point mixed " << kind.Mixed << " aux " << kind.Aux << " undivided "
                                       << kind.Undivided << " x" << kind.Multiplier;
    }
  }
}

TEST(AnalyzerCorePoints, EveryPointOfTheProgramsBatchSweepsItsPlannedFrequency) {
  for (const int row : {2, 6}) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    const TBothPortsSweep sweep = BothPortsSweep(row, 401);
    const TBothPortsRange* range = sweep.Range.get();
    ASSERT_EQ(range->GetScanPointCount(), 401);
    const TRequestBatch& batch = sweep.Batch;
    TAnalyzerCore box(WarmSetup(row));
    int points = 0;
    for (const TCmdRequest& request : batch) {
      Write(box, request);
      // Control requests go to the box like the others, in their place in the batch, but carry no
      // point to compare.
      if (IsControlCode(request.Code())) continue;
      const TPointCode code = DecodePointCode(request.Code());
      const double f = range->GetScanPointFrequency(code.Index);
      SCOPED_TRACE(testing::Message() << "point " << code.Index << " port " << code.SourcePort << " at " << f);
      ++points;
      EXPECT_EQ(box.LastSourcePort(), code.SourcePort);
      EXPECT_LE(std::fabs(box.LastFrequency() - f), TRawScanRange::RelativeTolerance * f);
      const TSynthBlock& block = range->GetSynthBlock(code.Index);
      // The check against f allows the plan's tolerance and could hide a small decoding error.
      // Comparing with the frequency the program computes from the same record leaves room for
      // rounding alone.
      EXPECT_NEAR(box.LastFrequency(), Synt716.get()->GetRecordFrequency(block.Source), 1e-5);
      EXPECT_NEAR(box.LastLoFrequency(), Synt716.get()->GetRecordFrequency(block.Lo), 1e-5);
    }
    // Each of the 401 points is measured from both ports, which makes 802. Nothing is taken from
    // the queue meanwhile, so 803 replies wait in the end.
    EXPECT_EQ(points, 2 * 401);
    // One reply per point and the end of the batch.
    EXPECT_EQ(box.RepliesReady(), 2u * 401 + 1);
  }
}

// In the order S11, S21, S12, S22, as the replies are checked below. The two transmissions differ
// in size, 0.7 and 0.65, and by 0.1 rad in phase, so mixing up the ports or directions cannot
// pass.
TSParams TestNetwork(double hz) {
  const double w = 2 * std::numbers::pi * hz;
  return {std::polar(0.2 + 0.05 * std::sin(hz * 1e-9), -w * 0.3e-9), std::polar(0.7, -w * 1.1e-9),
          std::polar(0.65, -w * 1.1e-9 + 0.1), std::complex<double>(-0.1, 0.3) * (1 + hz * 1e-11)};
}

struct TPointCase {
  const char* Name;
  bool Network;  // else the thru of a box without one
  std::vector<double> Frequencies;
};

TEST(AnalyzerCorePoints, RepliesGiveTheNetworksRatiosOnBothPortsOverTheReferenceWave) {
  const TPointCase cases[] = {
      {"network", true, {1e6, 150e6, 1.2e9, 2.9e9}},
      {"thru", false, {30e6, 2e9}},
  };
  for (const TPointCase& c : cases) {
    SCOPED_TRACE(c.Name);
    InstallScanRangeModules(2);
    TSynt716 synt;
    TAnalyzerSetup setup = WarmSetup(2);
    if (c.Network) setup.Network = TestNetwork;
    TAnalyzerCore box(setup);
    for (double f : c.Frequencies) {
      for (int port = 0; port < 2; ++port) {
        for (const bool secondOffsetPass : {false, true}) {
          SCOPED_TRACE(testing::Message() << f << " Hz, port " << port << ", second pass " << secondOffsetPass);
          const std::uint16_t code = EncodePointCode({77, port, secondOffsetPass});
          Write(box, PlannedPoint(synt, code, f));
          const std::vector<TDecodedReply> replies = TakeAll(box);
          ASSERT_EQ(replies.size(), 1u);
          const TDecodedReply& reply = replies[0];
          EXPECT_EQ(reply.Code, code);
          ASSERT_EQ(reply.Kind, TReplyKind::Point);
          // The network is evaluated at the frequency the box decoded. At f itself, the plan's
          // deviation would turn the phases through the network's delay and count as an error of
          // the reply.
          const double fs = box.LastFrequency();
          const TSParams s = c.Network ? TestNetwork(fs) : TSParams{0.0, 1.0, 1.0, 0.0};
          const std::complex<double> r = Z(reply.R);
          ExpectRatio(r, AnalyzerReferenceWave(port, fs), "R");
          // A and B carry the reference wave as a factor, and dividing by R removes it. With port
          // 0 as the source they give S11 and S21, with port 1 S12 and S22.
          ExpectRatio(Z(reply.A) / r, port == 0 ? s[0] : s[2], port == 0 ? "S11" : "S12");
          ExpectRatio(Z(reply.B) / r, port == 0 ? s[1] : s[3], port == 0 ? "S21" : "S22");
        }
      }
    }
    // Two ports with two offset passes each make four points per frequency: 16 for the network and
    // 8 for the thru.
    EXPECT_EQ(box.PointsAnswered(), 4 * c.Frequencies.size());
  }
}

// A point whose PLL word has N = 0 is still answered, so the count of replies stays right, but its
// readings are exactly zero and its frequency is not a number.
TEST(AnalyzerCorePoints, APllThatCannotLockGivesNoSignal) {
  TAnalyzerCore box(WarmSetup(2));
  TPointRequest point;
  point.Code = 3;
  point.SourcePllWord = MakePllWord(0, 100);  // N = 0
  point.SourceDdsWord = 0x123456789ABC;
  Write(box, point.Encode());
  const std::vector<TDecodedReply> replies = TakeAll(box);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(std::isnan(box.LastFrequency()));
  EXPECT_EQ(Z(replies[0].A), 0.0);
  EXPECT_EQ(Z(replies[0].B), 0.0);
  EXPECT_EQ(Z(replies[0].R), 0.0);
}

TEST(AnalyzerCorePoints, ReferenceWaveIsSmoothAndDiffersBetweenPorts) {
  for (int port = 0; port < 2; ++port) {
    for (double f = 300e3; f <= 8e9; f *= 1.05) {
      const std::complex<double> r = AnalyzerReferenceWave(port, f);
      // The bounds keep the division by R harmless over the whole range, which is walked in steps
      // of 5 percent from 300 kHz to 8 GHz.
      EXPECT_GE(std::abs(r), 0.5) << f;
      EXPECT_LE(std::abs(r), 2.0) << f;
      EXPECT_LT(std::abs(AnalyzerReferenceWave(port, f + 1e3) - r), 1e-4) << f;
    }
  }
  // The waves of the two ports differ clearly, and that of port 0 is not 1. A reply made with the
  // other port's wave, or compared without dividing by R, would be noticed.
  EXPECT_GT(std::abs(AnalyzerReferenceWave(0, 1e9) - AnalyzerReferenceWave(1, 1e9)), 0.1);
  EXPECT_GT(std::abs(AnalyzerReferenceWave(0, 1e9) - 1.0), 0.1);
}

struct TControlCase {
  const char* Name;
  TCmdRequest Request;
  bool Replied;
  // Compared only where a reply is due; the silent requests carry Ignored and 0 as fillers.
  TReplyKind Kind;
  std::uint16_t Counter;
};

TEST(AnalyzerCoreReplies, ControlCodesAreAnsweredOrTakenSilently) {
  TPointRequest closing;
  closing.SourcePllWord = MakePllWord(10, 100);
  closing.SourceDdsWord = 0x100000000000;
  const TControlCase cases[] = {
      {"end of batch", MakeEndOfBatchRequest(closing), true, TReplyKind::EndOfBatch, 0},
      {"marker", MakeResyncMarkerRequest(0xBEEF), true, TReplyKind::ResyncMarker, 0xBEEF},
      {"status", MakeControlRequest(scStatus), true, TReplyKind::Status, 0},
      {"init", MakeControlRequest(scInit), false, TReplyKind::Ignored, 0},
      {"point setup", TPointSetupRequest{200, 1, 1, 0x030A, 2000}.Encode(), false, TReplyKind::Ignored, 0},
      {"reference source", MakeReferenceSourceRequest(true), false, TReplyKind::Ignored, 0},
      {"arm trigger", MakeControlRequest(scArmTrigger), false, TReplyKind::Ignored, 0},
      {"RF output", MakeRFOutRequest(false), false, TReplyKind::Ignored, 0},
  };
  for (const TControlCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnalyzerSetup setup = WarmSetup(2);
    setup.Temperature = 31.5;
    TAnalyzerCore box(setup);
    Write(box, c.Request);
    // The end of a batch carries synthesizer words like a point, yet it must not be counted as
    // one.
    EXPECT_EQ(box.PointsAnswered(), 0u);
    ASSERT_EQ(box.RepliesReady(), c.Replied ? 1u : 0u);
    if (!c.Replied) continue;
    TBytes bytes;
    // Asking for more than is waiting is allowed and gives what there is.
    ASSERT_EQ(box.TakeReplies(5, bytes), 1u);
    ASSERT_EQ(bytes.size(), CmdRecordSize);
    TCmdReply reply;
    std::copy(bytes.begin(), bytes.end(), reply.Bytes.begin());
    EXPECT_EQ(reply.Code(), c.Request.Code());
    const TDecodedReply decoded = DecodeReply(reply);
    EXPECT_EQ(decoded.Kind, c.Kind);
    EXPECT_EQ(decoded.Counter, c.Counter);
    if (c.Kind == TReplyKind::Status) {
      EXPECT_EQ(decoded.Temperature, 31.5);
    }
    // The code takes the first two bytes and the counter or temperature the next two; the rest of
    // a control reply is zero.
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

struct TTemperatureCase {
  double Celsius;
  // Byte2 is the whole degrees as a signed byte and the top two bits of Byte3 add quarters. -24.75
  // is -25 and one quarter, 0xE7 0x40. Values between quarters go down, so -0.1 becomes -1 and
  // three quarters, 0xFF 0xC0, and those out of range stop at 127.75 and -128.
  std::uint8_t Byte2, Byte3;
  double Reported;
};

TEST(AnalyzerCoreReplies, StatusCarriesTheTemperatureInQuarterDegrees) {
  const TTemperatureCase cases[] = {
      {25.0, 0x19, 0x00, 25.0},    {-24.75, 0xE7, 0x40, -24.75}, {45.0, 0x2D, 0x00, 45.0},
      {25.1, 0x19, 0x00, 25.0},    {-0.1, 0xFF, 0xC0, -0.25},    {127.75, 0x7F, 0xC0, 127.75},
      {300.0, 0x7F, 0xC0, 127.75}, {-128.0, 0x80, 0x00, -128.0}, {-300.0, 0x80, 0x00, -128.0},
  };
  for (const TTemperatureCase& c : cases) {
    SCOPED_TRACE(c.Celsius);
    TAnalyzerSetup setup = WarmSetup(2);
    setup.Temperature = c.Celsius;
    TAnalyzerCore box(setup);
    Write(box, MakeControlRequest(scStatus));
    TBytes bytes;
    ASSERT_EQ(box.TakeReplies(1, bytes), 1u);
    EXPECT_EQ(bytes[2], c.Byte2);
    EXPECT_EQ(bytes[3], c.Byte3);
    EXPECT_EQ(DecodeTemperature(bytes[2], bytes[3]), c.Reported);
  }
}

TEST(AnalyzerCoreReplies, RecordsSplitAnywhereAreAnsweredWholeAndInOrder) {
  InstallScanRangeModules(2);
  TSynt716 synt;
  TRequestBatch requests{TPointSetupRequest{}.Encode(), PlannedPoint(synt, EncodePointCode({0, 0, false}), 100e6),
                         MakeResyncMarkerRequest(7),    PlannedPoint(synt, EncodePointCode({1, 1, false}), 200e6),
                         MakeControlRequest(scStatus),  MakeEndOfBatchRequest({})};
  TBytes stream;
  for (const TCmdRequest& r : requests) stream.insert(stream.end(), r.Bytes.begin(), r.Bytes.end());
  // Six requests give five replies, as the point setup is silent. A point's reply repeats its
  // code: 0x4001 is index 1 with source port 1.
  const std::vector<std::uint16_t> expected{0x0000, scResyncMarker, 0x4001, scStatus, scEndOfBatch};

  for (const std::vector<std::size_t>& cuts :
       std::vector<std::vector<std::size_t>>{{}, {5}, {31, 33}, {1, 2, 3, 64, 100, 191}, {32, 64, 96, 128, 160}}) {
    SCOPED_TRACE(testing::Message() << cuts.size() << " cuts");
    TAnalyzerCore box(WarmSetup(2));
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      // The cuts are offsets from the start of the stream, not lengths: {31, 33} writes 31 bytes,
      // then 2, then the rest.
      box.Write(std::span(stream).subspan(from, cut - from));
      // No reply may come before its request is complete, so the replies waiting can never amount
      // to more bytes than have been written.
      EXPECT_EQ(box.RepliesReady() * CmdRecordSize <= cut, true);
      from = cut;
    }
    box.Write(std::span(stream).subspan(from));
    ASSERT_EQ(box.RepliesReady(), expected.size());
    TBytes bytes{0xAB};  // replies go after what the caller holds
    ASSERT_EQ(box.TakeReplies(2, bytes), 2u);
    ASSERT_EQ(box.TakeReplies(10, bytes), 3u);
    EXPECT_EQ(box.TakeReplies(10, bytes), 0u);
    ASSERT_EQ(bytes.size(), 1 + expected.size() * CmdRecordSize);
    EXPECT_EQ(bytes[0], 0xAB);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The code is sent low byte first. The 1 added to each position skips the byte the buffer
      // held beforehand.
      EXPECT_EQ(bytes[1 + i * CmdRecordSize] | (bytes[2 + i * CmdRecordSize] << 8), expected[i]) << i;
    }
  }
}

TEST(AnalyzerCoreReplies, DroppedRepliesAndAResyncLeaveTheStreamAligned) {
  TAnalyzerCore box(WarmSetup(2));
  Write(box, MakeControlRequest(scStatus));
  Write(box, MakeControlRequest(scStatus));
  box.DropReplies();
  EXPECT_EQ(box.RepliesReady(), 0u);

  // Half a record of an abandoned write is forgotten when the program resynchronises.
  const TCmdRequest marker = MakeResyncMarkerRequest(9);
  box.Write(std::span(marker.Bytes).first(20));
  // Without this the next marker's first bytes would complete the abandoned record, and all that
  // follows would be read out of step.
  ASSERT_EQ(Out(box, vrResync, 9, 0), 0);
  Write(box, marker);
  const std::vector<TDecodedReply> replies = TakeAll(box);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Kind, TReplyKind::ResyncMarker);
  EXPECT_EQ(replies[0].Counter, 9);
}

}  // namespace AnalyzerCoreTests
