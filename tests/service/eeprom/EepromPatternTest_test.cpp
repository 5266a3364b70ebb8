// The EEPROM pattern test through the dialog's model on the service bench: the chunks,
// the pattern left behind, the failing chunk's address, the stop when the dialog closes,
// the snapshot before it and the identity record put back after it.

#include <gtest/gtest.h>

#include <cstring>

#include "service/model/eeprom/EepromBackup.h"
#include "service/model/eeprom/EepromDialog.h"
#include "tests/service/eeprom/EepromBench.h"

namespace {

using namespace EepromMap;

std::uint32_t PatternWordAt(const TBytes& memory, std::uint32_t address) {
  std::uint32_t word = 0;
  for (int b = 3; b >= 0; --b) word = (word << 8) | memory[address + static_cast<std::uint32_t>(b)];
  return word;
}

class EepromPatternTest : public EepromBenchTest {
 protected:
  explicit EepromPatternTest(int row = TServiceBench::SecondModelRow) : EepromBenchTest(row) {}
  void SetUp() override {
    EepromBenchTest::SetUp();
    Dialog.OnChange = [this] { Positions.push_back(Dialog.TestPosition); };
  }
  TEEPROMModel Dialog{{}};
  std::vector<int> Positions;
};

TEST_F(EepromPatternTest, AWholeTestWrites164ChunksLeavesThePatternAndPutsTheRecordBack) {
  const TBytes identity = StoredIdentity();
  Bench.Fake->ClearLog();
  Dialog.btStartTestClick();
  EXPECT_EQ(Dialog.LinearTest, "Pass");
  EXPECT_TRUE(Dialog.StartEnabled);

  const std::vector<TFakeCall> writes = Writes();
  ASSERT_EQ(writes.size(), 165u);  // 164 chunks, then the identity record
  for (std::size_t i = 0; i < 164; ++i) {
    EXPECT_EQ(AddressOf(writes[i]), i * 1000);
    EXPECT_EQ(writes[i].Data.size(), i < 163 ? 1000u : 840u);
  }
  EXPECT_EQ(AddressOf(writes[164]), IdentityAddress);

  const TBytes memory = Memory();
  for (std::uint32_t a = 0; a < IdentityAddress; a += 4) ASSERT_EQ(PatternWordAt(memory, a), a) << a;
  EXPECT_EQ(StoredIdentity(), identity);
  EXPECT_EQ(Dialog.Serial, Serial);
  EXPECT_EQ(Dialog.Item, -1);

  // The progress rose to 50 over the writes and to 100 over the reads.
  EXPECT_NE(std::find(Positions.begin(), Positions.end(), 50), Positions.end());
  EXPECT_EQ(Positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(Positions.begin(), Positions.end()));

  // The snapshot was taken before the first write: it holds the calibrated area.
  ASSERT_EQ(BackupFiles().size(), 1u);
  const std::string saved = *ReadFileBytes(GetBackupFolder(false) + BackupFiles()[0]);
  TBytes area(saved.begin(), saved.end());
  ScrambleBackup(area, Serial);
  EXPECT_EQ(area, Area);
}

TEST_F(EepromPatternTest, AStuckByteReportsItsChunksStartAddress) {
  const struct {
    std::uint32_t Address;
    const char* Text;
  } cases[] = {{150123, "000249f0"}, {128500, "0001f400"}, {1999, "000003e8"}};
  // A stuck byte stays stuck: each case's byte lies below the ones before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    Bench.Fake->StickEepromByte(c.Address, 0xA5);
    Bench.Notifier.Expect({std::string("EEPROM error. Test failed at address: ") + c.Text, TBoxButtons::OK, BoxOK,
                            "Test Fail"});
    Dialog.btStartTestClick();
    EXPECT_EQ(Dialog.LinearTest, "Fail");
    EXPECT_TRUE(Dialog.StartEnabled);
    Bench.Notifier.ExpectScriptDone();
    // The record went back whatever the test found.
    const TBytes identity = StoredIdentity();
    EXPECT_EQ(std::string(identity.begin() + 8, identity.end()), Serial);
  }
}

TEST_F(EepromPatternTest, ClosingTheDialogStopsTheTestAndTheRecordStillGoesBack) {
  const TBytes identity = StoredIdentity();
  Dialog.OnChange = [this] {
    if (Dialog.TestPosition >= 20) Dialog.ModalResult = 1;
  };
  Bench.Fake->ClearLog();
  Dialog.btStartTestClick();
  EXPECT_EQ(Dialog.LinearTest, "Pass");
  const std::vector<TFakeCall> writes = Writes();
  EXPECT_LT(writes.size(), 80u);
  EXPECT_EQ(AddressOf(writes.back()), IdentityAddress);
  EXPECT_EQ(StoredIdentity(), identity);
}

TEST_F(EepromPatternTest, TheProgramEndingStopsTheTestAndTheRecordStillGoesBack) {
  const TBytes identity = StoredIdentity();
  Dialog.OnChange = [this] {
    if (Dialog.TestPosition >= 20) Bench.Loop.requestShutdown();
  };
  Bench.Fake->ClearLog();
  Dialog.btStartTestClick();
  EXPECT_LT(Writes().size(), 80u);
  EXPECT_EQ(StoredIdentity(), identity);
}

TEST_F(EepromPatternTest, WithoutASnapshotOrARecordToPutBackNothingIsWritten) {
  std::filesystem::create_directories(GetSystemFolder(true));
  SaveFileBytes(GetSystemFolder(false) + "Backup", "x");
  Bench.Notifier.Expect({"EEPROM snapshot not saved: ", TBoxButtons::OK, BoxOK, "Error", true});
  Bench.Fake->ClearLog();
  Dialog.btStartTestClick();
  EXPECT_EQ(Dialog.LinearTest, "?");
  EXPECT_TRUE(Writes().empty());
  Bench.Notifier.Expect({"EEPROM snapshot not saved: ", TBoxButtons::OK, BoxOK, "Error", true});
  EXPECT_FALSE(Dialog.TestRange(0, 4000));
  Bench.Notifier.ExpectScriptDone();
  Bench.Notifier.Scripted = false;
  EXPECT_TRUE(Writes().empty());

  // A record that cannot be read, with no item to write instead.
  std::filesystem::remove(GetSystemFolder(false) + "Backup");
  Bench.Notifier.Expect({"The identity record could not be read: select the model first.", TBoxButtons::OK, BoxOK,
                         "Error"});
  Bench.Fake->ShortenNextEepromRead(2);
  Dialog.btStartTestClick();
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BackupFiles().empty());
}

class EepromPatternTestFirstModel : public EepromPatternTest {
 protected:
  EepromPatternTestFirstModel() : EepromPatternTest(4) {}
};

TEST_F(EepromPatternTestFirstModel, TheRecordIsWrittenFromTheControlsAfterTheTest) {
  Dialog.FormCreate();
  EXPECT_EQ(Dialog.Item, 2);
  const TBytes identity = StoredIdentity();
  // A part of the range, as TestRange runs it.
  EXPECT_TRUE(Dialog.TestRange(8000, 12000));
  const TBytes memory = Memory();
  EXPECT_EQ(PatternWordAt(memory, 8000), 0u);
  EXPECT_EQ(PatternWordAt(memory, 11996), 3996u);
  EXPECT_EQ(memory[12000], Area[12000]);

  Dialog.btStartTestClick();
  EXPECT_EQ(Dialog.LinearTest, "Pass");
  EXPECT_EQ(StoredIdentity(), identity);
  EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial), std::tuple(2, Serial));
}

// When the record cannot be read, Start keeps the model and serial the operator chose: it
// refuses without both, writing nothing, and with both it runs and writes them back.
TEST_F(EepromPatternTestFirstModel, AnUnreadableRecordKeepsTheOperatorsChoiceForStart) {
  Dialog.FormCreate();
  struct Case {
    const char* Name;
    int Item;
    const char* Serial;
    const char* Advice;
  };
  const Case refusals[] = {
      {"no model", -1, "12345678", "The identity record could not be read: select the model first."},
      {"blank serial", 1, "  ", "The identity record could not be read: enter the serial number first."},
      {"empty serial", 0, "", "The identity record could not be read: enter the serial number first."},
  };
  const TBytes identity = StoredIdentity();
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.Name);
    Dialog.SetItem(c.Item);
    Dialog.SetSerial(c.Serial);
    Bench.Notifier.Expect({c.Advice, TBoxButtons::OK, BoxOK, "Error"});
    Bench.Fake->ClearLog();
    Bench.Fake->ShortenNextEepromRead(2);
    Dialog.btStartTestClick();
    Bench.Notifier.ExpectScriptDone();
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(BackupFiles().empty());
    EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial), std::tuple(c.Item, std::string(c.Serial)));
    EXPECT_EQ(Dialog.LinearTest, "?");
    EXPECT_EQ(StoredIdentity(), identity);
  }

  Dialog.SetItem(1);
  Dialog.SetSerial("K9B05678");
  Bench.Fake->ShortenNextEepromRead(2);
  Dialog.btStartTestClick();
  EXPECT_EQ(Dialog.LinearTest, "Pass");
  // The record read back after the test is the one the operator chose.
  EXPECT_EQ(std::tuple(Dialog.Item, Dialog.Serial), std::tuple(1, std::string("K9B05678")));
  const TBytes stored = StoredIdentity();
  EXPECT_EQ(std::string(stored.begin() + 8, stored.end()), "K9B05678");
}

}  // namespace
