// The fake instrument's EEPROM through the scanner's EEPROM access over the loopback
// session: whole images, stuck bytes, dropped pieces, a session lost mid-write, the
// control log, and a factory image the power module reads on connect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/power/PowerModule.h"
#include "tests/support/EepromIdentity.h"
#include "tests/support/EepromImage.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

// The largest transfer of one write or read. The loops below cut spans with subspan(at, Piece),
// which is valid only while the total size is a whole multiple of it.
constexpr std::size_t Piece = TEepromAccess::MaxPiece;

// The same seed gives the same bytes, so a failing comparison can be repeated.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A control request carries the address in two halves, the low 16 bits in Value and the rest in
// Index. Address 0x12345 arrives as Value 0x2345 and Index 1. Index is widened before the shift so
// that the upper half is not lost.
std::uint32_t EepromAddressOf(const TFakeCall& call) { return call.Value | (std::uint32_t{call.Index} << 16); }

class BenchEepromTest : public ::testing::Test {
 protected:
  void SetUp() override { Bench.Connect(); }

  // Every write request of the control log.
  std::vector<TFakeCall> Writes() const {
    // Refused writes are included: a call is picked by its kind and request code, not by its
    // Accepted flag.
    std::vector<TFakeCall> writes;
    for (const TFakeCall& call : Bench.Fake->ControlLog()) {
      if (call.Kind == TFakeCall::Vendor && call.Request == vrEepromWrite) writes.push_back(call);
    }
    return writes;
  }

  TServiceBench Bench;
};

TEST_F(BenchEepromTest, AWholeImageWrittenReadsBackAndTheLogHoldsEveryWriteInOrder) {
  const std::vector<std::uint8_t> image = PatternBytes(FakeInstrument::EepromSize, 5);
  ASSERT_EQ(image.size(), 163840u);
  // Drops whatever connecting has logged, so that the count and the addresses below belong to this
  // test's writes alone.
  Bench.Fake->ClearLog();
  for (std::size_t at = 0; at < image.size(); at += Piece) {
    Bench.Scanner->WriteEEPROM(static_cast<std::uint32_t>(at), std::span(image).subspan(at, Piece));
  }
  std::vector<std::uint8_t> back(image.size());
  for (std::size_t at = 0; at < back.size(); at += Piece) {
    ASSERT_EQ(Bench.Scanner->ReadEEPROM(static_cast<std::uint32_t>(at), std::span(back).subspan(at, Piece)),
              static_cast<int>(Piece));
  }
  EXPECT_TRUE(back == image);
  // Looks at the device's memory directly. If writing and reading shared the same addressing
  // error, the read-back alone would still match.
  EXPECT_TRUE(Bench.Fake->Eeprom() == image);

  const std::vector<TFakeCall> writes = Writes();
  ASSERT_EQ(writes.size(), image.size() / Piece);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // The i-th request must carry address i * Piece, which proves the order and that no piece was
    // repeated or left out.
    ASSERT_EQ(EepromAddressOf(writes[i]), i * Piece) << i;
    ASSERT_TRUE(std::equal(writes[i].Data.begin(), writes[i].Data.end(), image.begin() + static_cast<std::ptrdiff_t>(i * Piece)))
        << i;
  }
}

TEST_F(BenchEepromTest, AStuckByteShowsAndADroppedPieceFailsTheBlockWithTheSessionUp) {
  // The byte lies 0x1234 - 0x1220 = 0x14 into the block read below, so index 20 shows 0x5A
  // although zero was written there, and its 63 neighbours show zero.
  Bench.Fake->StickEepromByte(0x1234, 0x5A);
  const std::vector<std::uint8_t> zeros(64, 0);
  Bench.Scanner->WriteEEPROM(0x1220, zeros);
  std::uint8_t back[64] = {};
  ASSERT_EQ(Bench.Scanner->ReadEEPROM(0x1220, back), 64);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(back[i], i == 0x14 ? 0x5A : 0) << i;

  const std::vector<std::uint8_t> block = PatternBytes(3 * Piece, 9);
  std::uint32_t address = 0x4000;
  EXPECT_TRUE(Bench.Scanner->WriteEEPROMBlock(address, block));
  // The count starts at this call, not at the session's first write: the three pieces of the block
  // before it do not use it up, and it hits the second piece of the next block.
  Bench.Fake->DropEepromWrite(2);
  address = 0x8000;
  EXPECT_FALSE(Bench.Scanner->WriteEEPROMBlock(address, block));
  EXPECT_TRUE(Bench.Scanner->Active);
  // The first and third pieces are there, the second is not.
  const std::vector<std::uint8_t> stored = Bench.Fake->Eeprom();
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + Piece, stored.begin() + 0x8000));
  EXPECT_FALSE(std::equal(block.begin() + Piece, block.begin() + 2 * Piece, stored.begin() + 0x8000 + Piece));
}

TEST_F(BenchEepromTest, ASessionLostAtTheNthWriteStopsItAndLaterWritesDoNothing) {
  int disconnects = 0;
  Bench.Scanner->OnDisconnect = [&](TObject*) { ++disconnects; };
  // Of the five writes below, the first two go to addresses 0 and Piece and are stored. The third,
  // to 2 * Piece, is refused and takes the session down, and the last two never leave the scanner.
  // The handler must run once, not once per failed write.
  Bench.Fake->LoseSessionAt(vrEepromWrite, 3);
  const std::vector<std::uint8_t> data = PatternBytes(Piece, 3);
  for (std::uint32_t i = 0; i < 5; ++i) Bench.Scanner->WriteEEPROM(i * Piece, data);
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(Bench.Scanner->Active);
  // Two stored, the third refused; nothing reached the device after it.
  const std::vector<TFakeCall> writes = Writes();
  // The log was not cleared after connecting, so a count of three also shows that connecting
  // writes nothing to the EEPROM.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_TRUE(writes[0].Accepted && writes[1].Accepted);
  EXPECT_FALSE(writes[2].Accepted);
  const std::vector<std::uint8_t> stored = Bench.Fake->Eeprom();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin() + Piece));
  EXPECT_FALSE(std::equal(data.begin(), data.end(), stored.begin() + 2 * Piece));
}

// A factory image of hardware type 4: power block of both ports, system block, identity.
TEST(BenchEepromFactory, ThePowerModuleReadsABuiltImageOnConnect) {
  // Builds its own bench because the fixture connects in SetUp, while here the image has to be in
  // the EEPROM before the connection is made. The same row number goes to ForRow below, whose
  // setup supplies the identity record.
  TServiceBench bench(5);
  constexpr int Steps = 6;
  const std::vector<std::uint16_t> gains = {0, 2, 5};
  TDoubles grid;
  ASSERT_TRUE(BuildFrequencyGrid(9, grid, 3200e6));
  const int points = static_cast<int>(grid.size());
  TEepromImage image;
  TPowerHeader power;
  power.HardwareType = 4;
  power.GridType = 9;
  power.MaxCalFrequencyMHz = 3200;
  power.MaxCalPowerMilli = 10000;
  power.StepCount = Steps;
  power.GainStepCount = static_cast<std::uint16_t>(gains.size());
  power.DacOffset = 2048;
  std::mt19937 random(17);
  std::uniform_real_distribution<double> ripple(-0.5, 0.5);
  // Every row gets its own ripple of up to 0.5 around its base. The level rows sit at 8, 4, 0, -4,
  // -8 and -12 and the gain rows near 1 and 2, so a table read into the wrong place cannot match.
  const auto row = [&](double base) {
    TDoubles values(grid.size());
    for (double& v : values) v = base + ripple(random);
    return values;
  };
  TPortTables ports[2];
  TSystemTerms terms[2];
  TSystemHeader system;
  system.GridType = 9;
  for (int p = 0; p < 2; ++p) {
    power.Ports[p] = {1, "2025/02/03", "10:00:00", 23};
    system.Ports[p] = {1, "2025/02/04", "11:00:00", 24};
    // The first code differs between the ports, 300 and 301, so that a mix-up of the two is seen.
    ports[p].Codes = {static_cast<std::uint16_t>(300 + p), 700, 350, 750};
    for (int s = 0; s < Steps; ++s) ports[p].Level.push_back(row(8 - 4.0 * s));
    for (std::size_t g = 0; g < gains.size(); ++g) {
      ports[p].GainA.push_back(row(1));
      ports[p].GainB.push_back(row(2));
    }
    ports[p].Receiver = row(-3);
    ports[p].ZeroCode = row(-25);
    for (TComplexes* v : {&terms[p].Tracking, &terms[p].Directivity, &terms[p].SourceMatch, &terms[p].Transmission}) {
      for (int j = 0; j < points; ++j) v->push_back({ripple(random), ripple(random)});
    }
  }
  // The order matters: laying out the power block yields the address of the system block, which
  // the directory must record and the system block must then be written to.
  const std::uint32_t systemAddress = image.PutPowerBlock(power, gains, ports, points);
  image.PutDirectory(systemAddress);
  image.PutSystemBlock(systemAddress, system, terms);
  const FakeInstrument::TSetup setup = FakeInstrument::ForRow(5, true);
  image.Put(FakeInstrument::IdentityAddress, MakeIdentityRecord(setup.Cold, "K5A01234"));
  ASSERT_EQ(image.Memory.size(), FakeInstrument::EepromSize);
  bench.Fake->LoadEeprom(image.Memory);

  bench.Connect();
  const TPowerModule& m = *PowerModule;
  EXPECT_EQ(bench.Scanner->GetSerialNumber(), "K5A01234");
  EXPECT_EQ(m.HardwareType, 4);
  ASSERT_EQ(m.PowerGrid.size(), grid.size());
  // A failed size check returns from this lambda only, so the element loop is skipped for that
  // table and the other tables are still compared.
  const auto near = [](const TDoubles& actual, const TDoubles& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
    // A row spanning 1.0 gives a tolerance of 1.02 / 64000, about 1.6e-5.
    const double step = (*hi - *lo + 0.02) / 64000;  // one code of the packed row
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], step) << i;
  };
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(m.HasPowerCalibration(p));
    EXPECT_TRUE(m.HasSystemCalibration(p));
    EXPECT_EQ(m.CodeA0[p], 300 + p);
    for (int s = 0; s < Steps; ++s) near(m.LevelTable[p][static_cast<std::size_t>(s)], ports[p].Level[static_cast<std::size_t>(s)]);
    for (std::size_t g = 0; g < gains.size(); ++g) {
      near(m.GainTableA[p][g], ports[p].GainA[g]);
      near(m.GainTableB[p][g], ports[p].GainB[g]);
    }
    near(m.ReceiverTable[p], ports[p].Receiver);
    near(m.ZeroCodeTable[p], ports[p].ZeroCode);
    for (int j = 0; j < points; ++j) {
      const auto k = static_cast<std::size_t>(j);
      // These terms come back in single precision. Narrowing the expected value to float in the
      // same way allows an exact comparison.
      EXPECT_EQ(m.SysTracking[p][k].Re, static_cast<double>(static_cast<float>(terms[p].Tracking[k].Re)));
      EXPECT_EQ(m.SysTransmission[p][k].Im, static_cast<double>(static_cast<float>(terms[p].Transmission[k].Im)));
    }
  }
}

}  // namespace
