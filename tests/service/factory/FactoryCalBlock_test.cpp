// The power block and the port calibration block as the factory calibrations write them:
// their layout against the power module's reading, the order of the writes, a failure at
// every block, the header merge, and the lists that are refused before any write.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/FileIO.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/Service.h"
#include "service/model/eeprom/EepromBackup.h"
#include "tests/service/factory/FactoryCalBench.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"

using namespace EepromLayout;

namespace {

// Power calibration lists go into the bench's fake EEPROM, and the tests then judge the stored
// bytes, the logged write requests and what the power module reads once the session is reopened.
// Expected addresses are worked out here from the point count, the step count and the hardware
// type, so a block that moves shows up as a wrong offset. Layout and merge tests call the block
// writers directly, while the order and failure tests go through `TService`, which adds the
// snapshot and the message window. The failure tests pick the request to spoil by its position, so
// they depend on the write order that the order test pins down.
constexpr std::uint32_t FactoryN = FactoryCalPoints;

// Joins four bytes, lowest first: 9A 01 00 00 gives 0x19A, which is 410. Each byte is widened to
// 32 unsigned bits before its shift, since a plain byte would be promoted to signed int and a top
// byte of 0x80 or more would run into the sign bit. The caller must leave three bytes after `at`.
std::uint32_t FactoryLE32At(const TBytes& memory, std::size_t at) {
  return std::uint32_t{memory[at]} | std::uint32_t{memory[at + 1]} << 8 | std::uint32_t{memory[at + 2]} << 16 |
         std::uint32_t{memory[at + 3]} << 24;
}

// The block of `size` data bytes at `at` carries its CRC.
void ExpectFactoryBlockAt(const TBytes& memory, std::uint32_t at, std::size_t size, const std::string& what) {
  // The expected bytes come from running the data found in memory through `MakeBlock` again, so
  // this judges the CRC and not the meaning of the data. The comparison runs past `size` to the
  // end of the CRC, and memory must reach that far.
  const TBytes data(memory.begin() + at, memory.begin() + at + static_cast<std::ptrdiff_t>(size));
  const TBytes block = MakeBlock(data);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), memory.begin() + at)) << what << " at " << at;
}

// A port's area is one DAC block of 12 bytes followed by equal lists of 2N + 8 bytes: steps + 15
// of them, and one more on type 4. With 63 steps that makes 78 lists on type 3 and 79 on type 4.
TEST(FactoryCalSize, TheAreaAndTheDirectoryFollowTheStepCountOnEveryType) {
  const std::uint32_t l = 2 * FactoryN + 8;
  for (int type : {3, 4}) {
    for (int steps = 1; steps <= MaxStepCount; ++steps) {
      const std::uint32_t s = PowerAreaSize(type, static_cast<int>(FactoryN), steps);
      EXPECT_EQ(s, 12 + l * static_cast<std::uint32_t>(steps + 15) + (type == 4 ? l : 0)) << type << "/" << steps;
      // Port index 2 asks for the address one past the second port's area, the value the directory
      // must hold. The 154 is 136 plus seven step words and their CRC, 136 + 14 + 4.
      EXPECT_EQ(PowerPortAddress(2, 7, s), 154 + 2 * s);
    }
  }
}

// `Row` selects the bench's setup and is not the hardware type: row 6 below is a type 3 with 77
// steps.
struct TLayoutRow {
  int Row, HardwareType, StepCount;
};

class FactoryCalLayoutTest : public FactoryCalBenchTest, public ::testing::WithParamInterface<TLayoutRow> {
 protected:
  // gtest sets the parameter before it constructs the test, so `GetParam()` can already be used
  // here.
  FactoryCalLayoutTest() : FactoryCalBenchTest(GetParam().Row) {}
};

TEST_P(FactoryCalLayoutTest, EveryBlockSitsAtItsOffsetAndReadsBackThroughThePowerModule) {
  const TLayoutRow row = GetParam();
  const TPowerCalLists lists[2] = {MakePowerCalLists(row.HardwareType, row.StepCount, 1),
                                   MakePowerCalLists(row.HardwareType, row.StepCount, 2)};
  // Port 0 goes first, so the write for port 1 meets a header that already marks port 0. The later
  // check that both ports are present holds only if the second write keeps the first one's stamp.
  for (int port : {0, 1}) ASSERT_EQ(WritePower(BlockSetup(port, row.HardwareType), lists[port]), TBlockWrite::Written);

  const TBytes memory = Memory();
  const std::uint32_t s = PowerAreaSize(row.HardwareType, static_cast<int>(FactoryN), row.StepCount);
  ExpectFactoryBlockAt(memory, 0, DirectorySize, "directory");
  EXPECT_EQ(memory[0], 0x55);
  EXPECT_EQ(memory[1], 0xAA);
  EXPECT_EQ(memory[2], 0);
  EXPECT_EQ(memory[3], 0);
  // The directory's second word is the first address after both power areas, so it moves with the
  // step count and the hardware type.
  EXPECT_EQ(FactoryLE32At(memory, 4), 154 + 2 * s);

  ExpectFactoryBlockAt(memory, 64, PowerHeaderSize, "header");
  const TPowerHeader header = DecodePowerHeader(std::span<const std::uint8_t, PowerHeaderSize>(memory.data() + 64, PowerHeaderSize));
  EXPECT_EQ(header.HardwareType, row.HardwareType);
  EXPECT_EQ(header.GridType, 8);
  EXPECT_EQ(header.MaxCalFrequencyMHz, 1300);
  EXPECT_EQ(header.MaxCalPowerMilli, 10000);
  EXPECT_EQ(header.StepCount, row.StepCount);
  EXPECT_EQ(header.GainStepCount, 7);
  EXPECT_EQ(header.DacOffset, TPowerModule::DacOffsetForType(row.HardwareType));
  for (int p : {0, 1}) {
    EXPECT_EQ(header.Ports[p].Present, 1);
    EXPECT_EQ(header.Ports[p].Date, "2025/03/04");
    EXPECT_EQ(header.Ports[p].Time, "05:06:07");
    EXPECT_EQ(header.Ports[p].Temperature, 37);
  }

  ExpectFactoryBlockAt(memory, 136, 14, "table steps");
  // Seven words whose distances grow by one (1, 2, 3, 4, 5, 6); their number must agree with
  // `GainStepCount` in the header.
  EXPECT_EQ(DecodeWords(std::span<const std::uint8_t>(memory.data() + 136, 14)),
            (std::vector<std::uint16_t>{0, 1, 3, 6, 10, 15, 21}));

  const int lists_per_port = row.StepCount + 15 + (row.HardwareType == 4 ? 1 : 0);
  for (int p : {0, 1}) {
    std::uint32_t at = 154 + static_cast<std::uint32_t>(p) * s;
    ExpectFactoryBlockAt(memory, at, 8, "DAC block");
    const TPortCodes codes = DecodePortCodes(std::span<const std::uint8_t, 8>(memory.data() + at, 8));
    EXPECT_EQ(codes.CodeA0, 350);
    EXPECT_EQ(codes.CodeB0, 701);
    EXPECT_EQ(codes.CodeA, 327);
    EXPECT_EQ(codes.CodeB, 655);
    at += 12;
    // A list is 2N + 4 bytes of data and 4 of CRC, which gives the stride of 2N + 8.
    for (int k = 0; k < lists_per_port; ++k, at += 2 * FactoryN + 8) ExpectFactoryBlockAt(memory, at, 2 * FactoryN + 4, "list");
    // Ending exactly on the start of the next area shows that no list is missing or extra.
    EXPECT_EQ(at, 154 + static_cast<std::uint32_t>(p + 1) * s);
  }

  // Reopening makes the power module load the calibration from the EEPROM, so the check covers the
  // reader's view of the layout as well as the bytes.
  Reopen();
  for (int p : {0, 1}) ExpectReadBack(p, lists[p], row.HardwareType);
}

INSTANTIATE_TEST_SUITE_P(Types, FactoryCalLayoutTest,
                         ::testing::Values(TLayoutRow{3, 3, 63}, TLayoutRow{4, 4, 63}, TLayoutRow{6, 3, 77}),
                         [](const auto& row) {
                           // gtest needs a different name for each case. Type and step count are
                           // enough here: Type3Steps63, Type4Steps63 and Type3Steps77. A new row
                           // that repeats such a pair would need `Row` in the name too.
                           return "Type" + std::to_string(row.param.HardwareType) + "Steps" +
                                  std::to_string(row.param.StepCount);
                         });

// --- Order and failures, through the form's write on the second model (type 3) --------

class FactoryCalWriteTest : public FactoryCalBenchTest {
 protected:
  void SetUp() override {
    FactoryCalBenchTest::SetUp();
    Service->SetFreqLimit(1300e6);
  }
  // `WritePowerBlock` takes no port, so the port has to be set in the service settings before the
  // call.
  bool WriteThroughForm(int port, const TPowerCalLists& lists) {
    Service->SetPwrTunPort(port);
    return Tools.WritePowerBlock(lists);
  }
  std::string OutdatedBackup() const { return GetBackupFolder(true) + Serial + ".bin"; }

  static constexpr int Steps = 63;
  // `Tools` owns the window through the `unique_ptr`; this raw pointer only lets the tests read
  // its messages. It has to be declared before `Tools`, whose initializer uses it, and it is not
  // to be deleted here.
  TFakeProcedureWindow* Window = new TFakeProcedureWindow(Bench.Loop);
  TService Tools{nullptr, std::unique_ptr<IProcedureWindow>(Window)};
};

TEST_F(FactoryCalWriteTest, TheHeaderGoesOutUnflaggedFirstAndFlaggedLastAfterTheSnapshot) {
  SaveFileBytes(OutdatedBackup(), "old");
  Bench.Fake->ClearLog();
  ASSERT_TRUE(WriteThroughForm(1, MakePowerCalLists(3, Steps, 3)));

  const std::uint32_t s = PowerAreaSize(3, static_cast<int>(FactoryN), Steps);
  std::vector<std::uint32_t> expected{64};
  // The first step is the DAC block's 12 bytes and the later ones are a list's 2N + 8. With 63
  // steps on type 3 this adds 79 addresses, so with the header before them and the three blocks
  // after them 83 blocks go out.
  for (std::uint32_t at = 154 + s; at < 154 + 2 * s; at += at == 154 + s ? 12 : 2 * FactoryN + 8) expected.push_back(at);
  // The table steps, the directory and the flagged header follow the data, so a write that breaks
  // off earlier leaves port 2 unmarked.
  expected.insert(expected.end(), {136, 0, 64});
  EXPECT_EQ(BlockStarts(), expected);
  const std::vector<TFakeCall> writes = Writes();
  EXPECT_EQ(writes.front().Data[19], 0) << "port 2 not yet marked";
  // The last request carries the header's CRC, so the header's data are in the one before it.
  EXPECT_EQ(writes[writes.size() - 2].Data[19], 1) << "port 2 marked by the last header";

  // The snapshot holds the area as it was before the first write; the plain backup went.
  const std::vector<std::string> files = BackupFiles();
  ASSERT_EQ(files.size(), 1u);
  const auto text = ReadFileBytes(GetBackupFolder(false) + files[0]);
  ASSERT_TRUE(text);
  TBytes saved(text->begin(), text->end());
  ASSERT_EQ(saved.size(), EepromMap::AreaSize);
  // Scrambling the saved bytes once more with the same serial must give back the plain image.
  ScrambleBackup(saved, Serial);
  EXPECT_EQ(saved, Area);
  EXPECT_FALSE(std::filesystem::exists(OutdatedBackup()));
  EXPECT_TRUE(Bench.Notifier.Boxes.empty());
}

TEST_F(FactoryCalWriteTest, RefusedListsWriteNothingAndSayWhy) {
  struct TCase {
    const char* Name;
    void (*Spoil)(TPowerCalLists&);
  };
  // Each case spoils one value and leaves the others good, so the refusal can be put down to that
  // value. Counted in hundredths of a dB, 400 is 40000 and -327.69 is -32769, both outside a
  // signed 16-bit word.
  const TCase cases[] = {
      {"K holds +inf", [](TPowerCalLists& l) { l.K[5] = std::numeric_limits<double>::infinity(); }},
      {"a P list at 400 dB", [](TPowerCalLists& l) { l.P[7][0] = 400; }},
      {"a P list below -327.68 dB", [](TPowerCalLists& l) { l.P[0][1] = -327.69; }},
      {"H holds NaN", [](TPowerCalLists& l) { l.H[2][3] = NAN; }},
      {"a +2 dB code below 0", [](TPowerCalLists& l) { l.Dac15 = -4; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPowerCalLists lists = MakePowerCalLists(3, Steps, 4);
    c.Spoil(lists);
    // The log and the messages are emptied for every case, otherwise the text from the case before
    // could satisfy the check.
    Bench.Fake->ClearLog();
    Window->Messages.clear();
    EXPECT_FALSE(WriteThroughForm(0, lists));
    EXPECT_EQ(Window->Message(), "Calibration data out of range. EEPROM not written.");
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(BackupFiles().empty()) << "no snapshot either";
  }
  EXPECT_TRUE(Bench.Notifier.Boxes.empty());
}

TEST_F(FactoryCalWriteTest, AFailingSnapshotWritesNothing) {
  std::filesystem::create_directories(GetSystemFolder(true));
  // A plain file takes the name "Backup" in the system folder, so a folder of that name cannot be
  // made there and the snapshot has nowhere to go.
  SaveFileBytes(GetSystemFolder(false) + "Backup", "x");
  Bench.Notifier.Expect({"EEPROM snapshot not saved: ", TBoxButtons::OK, BoxOK, "Error", true});
  Bench.Fake->ClearLog();
  EXPECT_FALSE(WriteThroughForm(0, MakePowerCalLists(3, Steps, 5)));
  EXPECT_TRUE(Writes().empty());
}

// The places are listed in the order they are written. `Header0` is the unflagged header at the
// start and `Header1` the flagged one at the end.
enum class TFailAt { Header0, AreaFirst, AreaMiddle, AreaLast, TableSteps, Directory, Header1 };
struct TFailCase {
  TFailAt Block;
  bool LoseSession;  // else the write is acknowledged but not stored
};

class FactoryCalFailTest : public FactoryCalWriteTest, public ::testing::WithParamInterface<TFailCase> {};

// Port 1 is written in full first, then the write for port 2 is spoiled at one block. After that
// the session is reopened, port 1 is checked, and the snapshot taken by the failed write is put
// back.
TEST_P(FactoryCalFailTest, AFailedBlockLeavesTheOtherPortAndTheSnapshotRestoresTheFormerArea) {
  const TFailCase c = GetParam();
  const TPowerCalLists first = MakePowerCalLists(3, Steps, 6);
  ASSERT_TRUE(WriteThroughForm(0, first));
  // The table steps and the directory differ from what the write brings, in what the power
  // module does not compare, so a write of them that is not stored shows.
  std::uint32_t at = GainStepsAddress;
  Bench.Fake->LoadEeprom(MakeBlock(EncodeWords(std::vector<std::uint16_t>{0, 1, 3, 6, 10, 15, 20})), at);
  TBytes directory = Memory();
  directory.resize(DirectorySize);
  directory[2] = 0x12;
  directory[3] = 0x34;
  Bench.Fake->LoadEeprom(MakeBlock(directory), 0);
  SaveFileBytes(OutdatedBackup(), "old");
  const TBytes former = StoredArea();
  const std::vector<std::string> before = BackupFiles();

  // One DAC block, 63 step lists and 15 more make 79 blocks, which take the indices 1 to 79
  // because index 0 is the first header.
  const int areaBlocks = 1 + Steps + 15;
  int block = 0;
  // The block indices come out as 0, 1, 40, 79, 80, 81 and 82. The spoiled requests are therefore
  // numbers 1, 3, 81, 159, 161, 163 and 165, each of them a block's data and not its CRC.
  switch (c.Block) {
    case TFailAt::Header0: block = 0; break;
    case TFailAt::AreaFirst: block = 1; break;
    case TFailAt::AreaMiddle: block = 1 + areaBlocks / 2; break;
    case TFailAt::AreaLast: block = areaBlocks; break;
    case TFailAt::TableSteps: block = areaBlocks + 1; break;
    case TFailAt::Directory: block = areaBlocks + 2; break;
    case TFailAt::Header1: block = areaBlocks + 3; break;
  }
  // Every block is one data request and one CRC request.
  const int nth = 2 * block + 1;
  if (c.LoseSession) {
    Bench.Fake->LoseSessionAt(vrEepromWrite, nth);
  } else {
    Bench.Fake->DropEepromWrite(nth);
  }
  Bench.Clock.AdvanceMs(2000);
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK});
  EXPECT_FALSE(WriteThroughForm(1, MakePowerCalLists(3, Steps, 7)));
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Bench.Notifier.Boxes[0].Caption, "");
  EXPECT_TRUE(std::filesystem::exists(OutdatedBackup())) << "a failed write keeps the backup";

  Reopen(c.LoseSession);
  // A piece acknowledged but not stored leaves that block's data with the new CRC: a
  // header, the table steps or the directory that differed then reads as damaged, and no
  // power block reads until the snapshot is restored. Anything else keeps the other port.
  std::optional<std::pair<std::uint32_t, std::size_t>> damageable;
  // Both headers are listed for either kind of failure, but they need not end up damaged: where
  // the bytes sent equal those stored, losing them changes nothing. That is why the check below
  // also asks whether port 1 still reads.
  if (c.Block == TFailAt::Header0 || c.Block == TFailAt::Header1) damageable = {PowerBlockAddress, PowerHeaderSize};
  if (!c.LoseSession && c.Block == TFailAt::TableSteps) damageable = {GainStepsAddress, 14};
  if (!c.LoseSession && c.Block == TFailAt::Directory) damageable = {DirectoryAddress, DirectorySize};
  // Port 2 is marked only by the last header, and in every case that header is either never
  // reached or is itself the spoiled block.
  EXPECT_EQ(PowerModule->PowerCalPresent[1], 0);
  if (!damageable || PowerModule->PowerCalPresent[0]) {
    ExpectReadBack(0, first, 3);
  } else {
    std::uint32_t blockAt = damageable->first;
    TBytes bytes(damageable->second);
    EXPECT_FALSE(Bench.Scanner->ReadEEPROMBlock(blockAt, bytes));
  }

  // The new snapshot is recognised as the file whose name was not there before, so it must not
  // reuse the name of the one from the first write.
  std::vector<std::string> after = BackupFiles();
  std::string snapshot;
  for (const std::string& name : after)
    if (std::find(before.begin(), before.end(), name) == before.end()) snapshot = name;
  ASSERT_FALSE(snapshot.empty());
  std::string reason;
  ASSERT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(GetBackupFolder(false) + snapshot, reason),
            TRestoreResult::Written)
      << reason;
  // The restored area must include the altered step word and directory bytes, since `former` was
  // read after they were put in.
  EXPECT_EQ(StoredArea(), former);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FactoryCalFailTest,
    ::testing::Values(TFailCase{TFailAt::Header0, false}, TFailCase{TFailAt::AreaFirst, false},
                      TFailCase{TFailAt::AreaMiddle, false}, TFailCase{TFailAt::AreaLast, false},
                      TFailCase{TFailAt::TableSteps, false}, TFailCase{TFailAt::Directory, false},
                      TFailCase{TFailAt::Header1, false}, TFailCase{TFailAt::Header0, true},
                      TFailCase{TFailAt::AreaFirst, true}, TFailCase{TFailAt::AreaMiddle, true},
                      TFailCase{TFailAt::AreaLast, true}, TFailCase{TFailAt::TableSteps, true},
                      TFailCase{TFailAt::Directory, true}, TFailCase{TFailAt::Header1, true}));

// --- The header merge ---------------------------------------------------------------------

enum class TOldHeader { Absent, BadCrc, SameFields, OtherTop };
struct TMergeCase {
  TOldHeader Old;
  int Port;
};

// `Port` is the one being written, and the old header carries a stamp for the other one. Only a
// header with a good CRC and matching fields may hand that stamp on.
class FactoryCalMergeTest : public FactoryCalBenchTest, public ::testing::WithParamInterface<TMergeCase> {
 protected:
  // The block's bytes put at `address` as they are for the case.
  void PutOld(std::uint32_t address, std::span<const std::uint8_t> header) {
    TBytes block = GetParam().Old == TOldHeader::Absent ? TBytes(header.size() + 4, 0xFF) : MakeBlock(header);
    // One flipped bit in the last byte breaks the CRC and leaves the fields intact, so a merge
    // that compared the fields alone would be caught.
    if (GetParam().Old == TOldHeader::BadCrc) block.back() ^= 0x01;
    Bench.Fake->LoadEeprom(block, address);
  }
  // What the other port's stamp must be afterwards.
  TPortStamp OtherExpected(const TPortStamp& old) const {
    const TOldHeader kind = GetParam().Old;
    return kind == TOldHeader::SameFields ? old : TPortStamp{};
  }
  static void ExpectStamp(const TPortStamp& got, const TPortStamp& want, const char* what) {
    EXPECT_EQ(got.Present, want.Present) << what;
    EXPECT_EQ(got.Date, want.Date) << what;
    EXPECT_EQ(got.Time, want.Time) << what;
    EXPECT_EQ(got.Temperature, want.Temperature) << what;
  }
  // Date, time and temperature differ from the new stamp, so a mix-up of the ports shows. The
  // negative temperature also checks that the sign survives storage.
  const TPortStamp OldStamp = Stamp("2024/11/12", "13:14:15", -3);
};

TEST_P(FactoryCalMergeTest, ThePowerHeaderKeepsTheOtherPortOnlyWhenItsFieldsMatch) {
  const int port = GetParam().Port;
  const TPowerCalLists lists = MakePowerCalLists(3, 20, 8);
  TPowerBlockSetup old = BlockSetup(1 - port, 3);
  // 1500 MHz against the 1300 of the new write; the step count of 20 stays equal, so the frequency
  // limit is the difference that matters.
  if (GetParam().Old == TOldHeader::OtherTop) old.FreqLimit = 1500e6;
  PutOld(PowerBlockAddress, MergedPowerHeader(old, 20, OldStamp, std::nullopt));

  ASSERT_EQ(WritePower(BlockSetup(port, 3), lists), TBlockWrite::Written);
  const TBytes memory = Memory();
  const TPowerHeader header = DecodePowerHeader(std::span<const std::uint8_t, PowerHeaderSize>(memory.data() + 64, PowerHeaderSize));
  ExpectStamp(header.Ports[port], Stamp(), "this port");
  ExpectStamp(header.Ports[1 - port], OtherExpected(OldStamp), "the other port");
  // The limit comes from the new write, also where the old header said 1500.
  EXPECT_EQ(header.MaxCalFrequencyMHz, 1300);
}

TEST_P(FactoryCalMergeTest, ThePortCalHeaderKeepsTheOtherPortOnlyOnTheSameGridAndTop) {
  const int port = GetParam().Port;
  constexpr std::uint32_t address = 40000;
  const std::int32_t top = 3200;
  PutOld(address, MergedSystemHeader(GetParam().Old == TOldHeader::OtherTop ? 2800 : top, 1 - port, OldStamp,
                                     std::nullopt));
  TPortCalTerms terms;
  for (int i = 0; i < 487; ++i) {
    terms.Term1.push_back({1.0 + i, 0.5});
    terms.Term2.push_back({0.01, -0.02 * i});
    terms.Term3.push_back({0.1, 0.2});
    terms.Transmission.push_back({0.9, -0.1});
  }
  TEepromWriter writer(*Bench.Scanner, TEepromCaller::Calibration);
  // The address is handed in directly, so the directory plays no part; it only has to be the place
  // where the old header was put.
  ASSERT_EQ(WritePortCalTo(writer, address, top, port, terms, Stamp()), TBlockWrite::Written);
  const TBytes memory = Memory();
  const TSystemHeader header =
      DecodeSystemHeader(std::span<const std::uint8_t, SystemHeaderSize>(memory.data() + address, SystemHeaderSize));
  EXPECT_EQ(header.Format, 1);
  EXPECT_EQ(header.GridType, 9);
  EXPECT_EQ(header.MaxCalFrequencyMHz, top);
  ExpectStamp(header.Ports[port], Stamp(), "this port");
  ExpectStamp(header.Ports[1 - port], OtherExpected(OldStamp), "the other port");
}

INSTANTIATE_TEST_SUITE_P(Headers, FactoryCalMergeTest,
                         ::testing::Values(TMergeCase{TOldHeader::Absent, 0}, TMergeCase{TOldHeader::Absent, 1},
                                           TMergeCase{TOldHeader::BadCrc, 0}, TMergeCase{TOldHeader::BadCrc, 1},
                                           TMergeCase{TOldHeader::SameFields, 0},
                                           TMergeCase{TOldHeader::SameFields, 1},
                                           TMergeCase{TOldHeader::OtherTop, 0}, TMergeCase{TOldHeader::OtherTop, 1}));

}  // namespace
