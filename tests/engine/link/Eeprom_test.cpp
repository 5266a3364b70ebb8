/*
 * Runs the EEPROM access against a controller held in memory and compares the exact requests it
 * makes. A block goes out in pieces of at most 1024 bytes, each unlocked by a write-enable,
 * followed by a CRC, and is then read back to verify it. While reading, events are handled between
 * pieces, and the read ends if that brings a shutdown or the loss of the session. The later tests
 * cover the guard words from the configuration and the access object with its default guards and
 * event loop.
 */
#include "engine/link/Eeprom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "core/FastIni.h"
#include "core/ResourceFile.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// The two words differ, so swapping value and index would leave the EEPROM locked and fail the
// tests.
constexpr TEepromGuards Guards{0x4B56, 0x5A4F};

// A controller with an EEPROM image that logs every vendor request. Writes land only
// after a write-enable with the right guards; the session can be made to stop after a
// given number of requests, as a real one does when the driver rejects one.
class TFakePort : public IVendorPort {
 public:
  // Length is the number of bytes asked for, not the number moved. The comparison lets a test
  // check a whole log at once.
  struct TLogged {
    std::uint8_t Request;
    std::uint16_t Value, Index;
    std::size_t Length;
    friend bool operator==(const TLogged&, const TLogged&) = default;
  };

  // 256 KiB, four pages of 64 KiB, so addresses need more than the 16 bits of the request's value.
  std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(0x40000, 0xFF);
  std::vector<TLogged> Log;
  bool Active = true;
  // -1 sets no limit. With 1, the first request succeeds and the second ends the session.
  int StopAfter = -1;      // requests accepted before the session stops
  int ShortReadBy = 0;     // bytes a read returns fewer than asked
  bool Unlocked = false;
  // The guards this controller insists on; tests that use the configured ones have to set them
  // here too.
  TEepromGuards Expected = Guards;

  bool SessionActive() const override { return Active; }

  TVendorResult VendorRequest(const TVendorRequest& r, std::span<std::uint8_t> data) override {
    // Logged before the session is checked, so refused requests count as well and a test can prove
    // that none was made.
    Log.push_back({r.Request, r.Value, r.Index, data.size()});
    if (!Active || StopAfter == 0) {
      Active = false;
      return {false, 0};
    }
    if (StopAfter > 0) --StopAfter;
    // The low 16 bits travel in the value and the high ones in the index: 0x12345 is value 0x2345,
    // index 1.
    const std::uint32_t address = r.Value | (std::uint32_t{r.Index} << 16);
    switch (r.Request) {
      case vrEepromWriteEnable:
        EXPECT_EQ(r.Direction, TVendorDirection::Out);
        Unlocked = r.Value == Expected.Value && r.Index == Expected.Index;
        return {true, 0};
      case vrEepromWrite: {
        EXPECT_EQ(r.Direction, TVendorDirection::Out);
        // A write uses up the unlock whether or not it lands, so every piece needs its own
        // write-enable.
        const bool unlocked = std::exchange(Unlocked, false);
        // A locked or out-of-range write still counts as accepted and only reports 0 bytes, so the
        // caller must look at the count or read the data back.
        if (!unlocked || address + data.size() > Memory.size()) return {true, 0};
        std::memcpy(&Memory[address], data.data(), data.size());
        return {true, static_cast<int>(data.size())};
      }
      case vrEepromRead: {
        EXPECT_EQ(r.Direction, TVendorDirection::In);
        if (address + data.size() > Memory.size()) return {true, 0};
        // The shortfall is capped at the request's size, because the unsigned subtraction would
        // otherwise wrap round.
        const std::size_t n = data.size() - std::min<std::size_t>(ShortReadBy, data.size());
        std::memcpy(data.data(), &Memory[address], n);
        return {true, static_cast<int>(n)};
      }
      default:
        ADD_FAILURE() << "unexpected request " << int(r.Request);
        return {false, 0};
    }
  }

  // Sets the memory directly, past the lock and the log.
  void Put(std::uint32_t address, std::string_view bytes) {
    std::memcpy(&Memory[address], bytes.data(), bytes.size());
  }
};

using L = TFakePort::TLogged;

struct EepromAccess : ::testing::Test {
  TFakePort Port;
  int Pumps = 0;
  bool ShuttingDown = false;
  std::function<void()> DuringPump;
  // The access object works on Port for the whole test, so tests reset Port by assigning to it.
  // The callback reads its switches on each call, which lets a test change them after
  // construction; false means the program is shutting down.
  TEepromAccess Eeprom{Port, Guards, [this] {
                         ++Pumps;
                         if (DuringPump) DuringPump();
                         return !ShuttingDown;
                       }};

  static std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Without the i / 256 term the bytes would repeat every 256, and exchanged pieces would look
    // alike. With it, offset 0 holds 0 and offset 1024 holds 4.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return v;
  }
};

TEST_F(EepromAccess, BlockIsWrittenInGuardedPiecesWithItsCrcAndVerified) {
  const std::vector<std::uint8_t> data = Pattern(3000);
  const std::uint32_t start = 0x1FF00;  // crosses into the next 64 KiB page
  std::uint32_t address = start;
  ASSERT_TRUE(Eeprom.WriteEEPROMBlock(address, data));
  EXPECT_EQ(address, start + 3004);

  auto at = [](std::uint32_t a) { return std::pair<std::uint16_t, std::uint16_t>(a & 0xFFFF, a >> 16); };
  std::vector<L> expected;
  // 3000 bytes split into 1024 + 1024 + 952, then 4 bytes of CRC. Pieces aren't cut at the page
  // border: the first one runs from 0x1FF00 into the next page.
  const std::pair<std::uint32_t, std::size_t> writes[] = {
      {start, 1024}, {start + 1024, 1024}, {start + 2048, 952}, {start + 3000, 4}};
  for (auto [a, n] : writes) {
    expected.push_back({vrEepromWriteEnable, Guards.Value, Guards.Index, 0});
    expected.push_back({vrEepromWrite, at(a).first, at(a).second, n});
  }
  // The read-back uses the same pieces but needs no unlocking.
  for (auto [a, n] : writes) expected.push_back({vrEepromRead, at(a).first, at(a).second, n});
  EXPECT_EQ(Port.Log, expected);
  EXPECT_EQ(Pumps, 3);  // after each piece of the read-back

  EXPECT_TRUE(std::equal(data.begin(), data.end(), Port.Memory.begin() + start));
  std::vector<std::uint8_t> back(3000);
  address = start;
  EXPECT_TRUE(Eeprom.ReadEEPROMBlock(address, back));
  EXPECT_EQ(back, data);
}

// 0xCBF43926 is the well-known CRC-32 check value of this text; it must follow the nine data bytes
// directly, at 0x109.
TEST_F(EepromAccess, CrcIsTheStandardOneStoredLittleEndian) {
  const std::string text = "123456789";
  std::uint32_t address = 0x100;
  ASSERT_TRUE(Eeprom.WriteEEPROMBlock(address, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 9)));
  const std::uint8_t crc[] = {0x26, 0x39, 0xF4, 0xCB};  // 0xCBF43926
  EXPECT_TRUE(std::equal(std::begin(crc), std::end(crc), Port.Memory.begin() + 0x109));
}

TEST_F(EepromAccess, BlockReadFailures) {
  struct TCase {
    const char* Name;
    std::function<void(EepromAccess&)> Arrange;
    // A piece moves the address on only when it was read in full, and before events are handled. A
    // bad CRC shows after everything was read, 2000 + 4 bytes; a shutdown after the first piece
    // leaves 1024.
    std::uint32_t AddressAfter;  // relative to the start
  };
  const TCase cases[] = {
      {"a flipped data byte", [](EepromAccess& f) { f.Port.Memory[0x1000 + 1500] ^= 0x01; }, 2004},
      {"a flipped CRC byte", [](EepromAccess& f) { f.Port.Memory[0x1000 + 2002] ^= 0x80; }, 2004},
      {"the session stops in the second piece", [](EepromAccess& f) { f.Port.StopAfter = 1; }, 1024},
      {"short pieces", [](EepromAccess& f) { f.Port.ShortReadBy = 1; }, 0},
      {"no session", [](EepromAccess& f) { f.Port.Active = false; }, 0},
      {"a shutdown while reading", [](EepromAccess& f) { f.ShuttingDown = true; }, 1024},
      {"the session stops while events are handled",
       [](EepromAccess& f) { f.DuringPump = [&f] { f.Port.Active = false; }; }, 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a working controller, since the write below must succeed before the
    // case spoils something.
    Port = TFakePort();
    Pumps = 0;
    ShuttingDown = false;
    DuringPump = nullptr;
    std::uint32_t address = 0x1000;
    const std::vector<std::uint8_t> data = Pattern(2000);
    ASSERT_TRUE(Eeprom.WriteEEPROMBlock(address, data));
    Port.Log.clear();

    c.Arrange(*this);
    std::vector<std::uint8_t> back(2000);
    address = 0x1000;
    EXPECT_FALSE(Eeprom.ReadEEPROMBlock(address, back));
    EXPECT_EQ(address, 0x1000 + c.AddressAfter);
    // Once the session has gone or the program shuts down, no further requests are made.
    if (!Port.Active || ShuttingDown) {
      // At most one good read and one refused one, as when the session stops in the second piece.
      EXPECT_LE(Port.Log.size(), 2u);
    }
  }
}

// These calls must give up before reaching the port: even a refused request would appear in the
// log.
TEST_F(EepromAccess, EmptyBlocksAndNoSessionFailWithoutRequests) {
  std::uint32_t address = 0x200;
  EXPECT_FALSE(Eeprom.ReadEEPROMBlock(address, std::span<std::uint8_t>()));
  EXPECT_FALSE(Eeprom.WriteEEPROMBlock(address, std::span<const std::uint8_t>()));
  EXPECT_EQ(address, 0x200u);
  EXPECT_TRUE(Port.Log.empty());

  Port.Active = false;
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(Eeprom.ReadEEPROM(0, buffer), 0);
  Eeprom.WriteEEPROM(0, buffer);
  EXPECT_EQ(Eeprom.GetSerialNumber(), "");
  EXPECT_FALSE(Eeprom.WriteEEPROMBlock(address, buffer));
  EXPECT_TRUE(Port.Log.empty());
}

TEST_F(EepromAccess, RawReadReportsWhatTheDriverMoved) {
  Port.Put(0x27FC0, "ABCDEFGH");
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(Eeprom.ReadEEPROM(0x27FC0, buffer), 8);
  EXPECT_EQ(std::string(buffer, buffer + 8), "ABCDEFGH");
  EXPECT_EQ(Port.Log.back(), (L{vrEepromRead, 0x7FC0, 0x0002, 8}));
  Port.ShortReadBy = 3;
  EXPECT_EQ(Eeprom.ReadEEPROM(0x27FC0, buffer), 5);
  Port.StopAfter = 0;
  EXPECT_EQ(Eeprom.ReadEEPROM(0x27FC0, buffer), 0);
  EXPECT_FALSE(Port.Active);
}

// A raw write is one unlock and one write, with no CRC and no read-back.
TEST_F(EepromAccess, RawWriteIsUnlockedFirst) {
  const std::uint8_t bytes[] = {1, 2, 3};
  Eeprom.WriteEEPROM(0x12345, bytes);
  EXPECT_EQ(Port.Log, (std::vector<L>{{vrEepromWriteEnable, Guards.Value, Guards.Index, 0},
                                      {vrEepromWrite, 0x2345, 0x0001, 3}}));
  EXPECT_EQ(Port.Memory[0x12346], 2);
}

TEST_F(EepromAccess, SerialNumberOnlyOfLettersAndDigits) {
  struct TCase {
    std::string Stored;
    std::string Serial;
    int ShortBy = 0;
  };
  // All eight characters must be ASCII letters or digits, or the result is empty; a short read
  // gives nothing rather than seven characters. The entry with a zero byte has its length spelled
  // out, since the text would otherwise end before that byte.
  const TCase cases[] = {
      {"A1B2C3D4", "A1B2C3D4"},
      {"00000007", "00000007"},
      {"abcdWXYZ", "abcdWXYZ"},
      {"A1B2C3D-", ""},
      {std::string("A1B2C3D\0", 8), ""},
      {"A1B2 3D4", ""},
      {"A1B2C3D\xC4", ""},
      {"A1B2C3D4", "", 1},
  };
  for (const TCase& c : cases) {
    Port.Put(TEepromAccess::SerialNumberAddress, c.Stored);
    Port.ShortReadBy = c.ShortBy;
    EXPECT_EQ(Eeprom.GetSerialNumber(), c.Serial) << c.Stored;
    EXPECT_EQ(Port.Log.back(), (L{vrEepromRead, 0x7FC8, 0x0002, 8}));
  }
}

}  // namespace

namespace {

// A word that is missing, not a number or outside 0 to 65535 becomes 0, each of the two on its
// own.
TEST(EepromGuards, ReadFromTheEepromSectionOfTheConfiguration) {
  struct TCase {
    TStrings Lines;
    std::uint16_t Value, Index;
  };
  const TCase cases[] = {
      {{"[Eeprom]", "WriteEnableValue=0x4B56", "WriteEnableIndex=23119"}, 0x4B56, 23119},
      {{"[Eeprom]", "WriteEnableValue=$FFFF", "WriteEnableIndex=0"}, 0xFFFF, 0},
      {{"[Eeprom]", "WriteEnableValue=65536", "WriteEnableIndex=-1"}, 0, 0},
      {{"[Eeprom]", "WriteEnableValue=twelve"}, 0, 0},
      {{"[UsbIds]", "WriteEnableValue=7"}, 0, 0},
      {{}, 0, 0},
  };
  for (const TCase& c : cases) {
    TFastIni ini("");
    ini.SetStrings(c.Lines);
    const TEepromGuards g = ReadEepromGuards(ini);
    EXPECT_EQ(g.Value, c.Value);
    EXPECT_EQ(g.Index, c.Index);
  }
}

}  // namespace

namespace {

// The shipped configuration must supply both words; without resources both are 0 and loading
// doesn't fail.
TEST(EepromGuards, TheShippedConfigurationGuardsEveryWrite) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  const TEepromGuards g = LoadEepromGuards();
  EXPECT_NE(g.Value, 0);
  EXPECT_NE(g.Index, 0);
  TAppContext::Instance().Reset();
  const TEepromGuards none = LoadEepromGuards();
  EXPECT_EQ(none.Value, 0);
  EXPECT_EQ(none.Index, 0);
}

// The program's own wiring: the configured guards, and the application's event loop
// handling what was posted while a block is read.
struct EepromOnTheEventLoop : ::testing::Test {
  FakeClock Clock;
  // The context owns the loop; this pointer only lets tests post work to it.
  ManualEventLoop* Loop = nullptr;
  TFakePort Port;

  void SetUp() override {
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    Loop = TAppContext::Instance().Install<IEventLoop>(std::make_unique<ManualEventLoop>(Clock));
    Port.Expected = LoadEepromGuards();
  }
};

TEST_F(EepromOnTheEventLoop, PostedWorkRunsBetweenPieces) {
  TEepromAccess eeprom(Port);
  std::uint32_t address = 0x3000;
  std::vector<std::uint8_t> data(2500, 0x5A);
  ASSERT_TRUE(eeprom.WriteEEPROMBlock(address, data));  // only with the configured guards
  std::vector<std::size_t> requestsSeen;
  // Posted after the write, whose own read-back would otherwise have run it already. The 2500
  // bytes take three reads and the CRC a fourth, so three requests are still to come when it runs.
  Loop->post([&] { requestsSeen.push_back(Port.Log.size()); });
  address = 0x3000;
  std::vector<std::uint8_t> back(2500);
  ASSERT_TRUE(eeprom.ReadEEPROMBlock(address, back));
  EXPECT_EQ(requestsSeen, std::vector<std::size_t>{Port.Log.size() - 3});  // after the first piece
}

TEST_F(EepromOnTheEventLoop, ShutdownOrALostSessionEndsTheRead) {
  // The shutdown pass comes last, because the loop is shared by both passes and nothing here takes
  // the request back.
  for (bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "session lost");
    Port = TFakePort();
    // The new port expects the test guards again, so the configured ones must be set once more or
    // the write below would stay locked out.
    Port.Expected = LoadEepromGuards();
    TEepromAccess eeprom(Port);
    std::uint32_t address = 0x3000;
    std::vector<std::uint8_t> data(2500, 0x5A);
    ASSERT_TRUE(eeprom.WriteEEPROMBlock(address, data));
    Port.Log.clear();
    Loop->post([&] {
      if (shutdown)
        Loop->requestShutdown();
      else
        Port.Active = false;
    });
    address = 0x3000;
    std::vector<std::uint8_t> back(2500);
    EXPECT_FALSE(eeprom.ReadEEPROMBlock(address, back));
    EXPECT_EQ(Port.Log.size(), 1u);
    EXPECT_EQ(address, 0x3000u + 1024);
  }
}

}  // namespace
