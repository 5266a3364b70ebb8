// The EEPROM writer layer and the backup file on the service bench: the guard, the
// snapshot before area writes, the keystream, backup and restore with their refusals and
// the faults that strike in the middle of a restore.

#include "service/model/eeprom/EepromBackup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "core/FileIO.h"
#include "tests/service/eeprom/EepromBench.h"

namespace {

using namespace EepromMap;

// Drives the write guard, TEepromWriter and TEepromBackup against the bench's fake instrument and
// judges them by the fake's memory, its log of write requests and the Backup folder. Test files
// are made by scrambling an area with the bench's serial. A restore checks the file, takes a
// snapshot of the area, then writes piece by piece with a read-back after each. The tests tell a
// stop before the first write (Refused) from one after it (Failed). Faults are armed on the fake
// before the step they strike.
std::string BackupText(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
TBytes BackupBytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

// Records the progress; `AtPosition` runs once the position reaches its mark.
class TBackupProgressLog : public IEepromProgress {
 public:
  void SetLabel(const std::string& text) override { Labels.push_back(text); }
  void SetPosition(int percent) override { Positions.push_back(percent); }
  // Counts the call first, then compares, so AtPumpNumber counts from 1 and its default 0 never
  // fires. The hook runs inside the operation, which lets a test plant a fault partway through.
  void Pump() override {
    ++Pumps;
    if (AtPump && Pumps == AtPumpNumber) AtPump();
  }
  std::vector<std::string> Labels;
  std::vector<int> Positions;
  int Pumps = 0;
  int AtPumpNumber = 0;
  std::function<void()> AtPump;
};

TEST(EepromKeystream, SeedsScrambleAndMap) {
  // The seed is built like a decimal number, each character adding its distance from '0', modulo
  // 2^32. In "0A" the A counts 17, so 0 * 10 + 17 = 17; in "A0" it gives 17 * 10 + 0 = 170.
  const std::tuple<std::string, std::uint32_t> seeds[] = {{"", 0},
                                                          {"7", 7},
                                                          {"0A", 17},
                                                          {"A0", 170},
                                                          {"12345678", 12345678},
                                                          {"99999999999", 99999999999ull % (1ull << 32)}};
  for (const auto& [serial, seed] : seeds) EXPECT_EQ(BackupKeySeed(serial), seed) << serial;
  // A character below '0' wraps like every other: "/" is -1 modulo 2^32.
  EXPECT_EQ(BackupKeySeed("/"), 0xFFFFFFFFu);

  TBytes bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  TBytes once = bytes;
  ScrambleBackup(once, "K9A01234");
  TBytes twice = once;
  ScrambleBackup(twice, "K9A01234");
  // One function both scrambles and unscrambles. The next check is needed with this one, as a
  // function that changed nothing would pass here too.
  EXPECT_EQ(twice, bytes);
  EXPECT_NE(once, bytes);
  TBytes other = bytes;
  ScrambleBackup(other, "K9A01235");
  EXPECT_NE(other, once);
  // The first byte follows the recurrence from the seed by hand.
  const std::uint32_t state = 0 * BackupKeyMultiplier + 0 + BackupKeyAddend;
  TBytes first = {0};
  ScrambleBackup(first, "");
  EXPECT_EQ(first[0], state & 0xFF);

  // 159 full pieces of 1024 bytes cover 162816 of the 163776 bytes, which leaves 960. A full last
  // piece would run 64 bytes past the area, into the identity record.
  EXPECT_EQ(PieceCount, 160);
  EXPECT_EQ(AreaSize - (PieceCount - 1) * PieceSize, 960u);
}

TEST(EepromGuard, WhoMayWriteWhere) {
  using C = TEepromCaller;
  // The end of the write, address plus size, may touch the caller's limit but not pass it. 162752
  // + 1024 = 163776 ends where the identity record starts and is allowed for calibration; one byte
  // further is not. The pattern test may go up to 163000 + 840 = 163840. For 0xFFFFFFF0 + 32 a
  // 32-bit sum would wrap to 16 and look small, yet the write must be refused. An empty write is
  // refused as well.
  const struct {
    C Caller;
    std::uint32_t Address;
    std::size_t Size;
    bool Allowed;
  } cases[] = {
      {C::Calibration, 0, 12, true},         {C::Calibration, 162752, 1024, true},
      {C::Calibration, 162753, 1024, false}, {C::Calibration, 163776, 4, false},
      {C::Restore, 162752, 1024, true},      {C::Restore, 163775, 2, false},
      {C::Identity, 163776, 16, true},       {C::Identity, 163775, 16, false},
      {C::Identity, 163777, 16, false},      {C::Identity, 0, 16, false},
      {C::PatternTest, 163000, 840, true},   {C::PatternTest, 163000, 841, false},
      {C::PatternTest, 163840, 1, false},    {C::PatternTest, 0xFFFFFFF0u, 32, false},
      {C::Calibration, 100, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EepromWriteAllowed(c.Caller, c.Address, c.Size), c.Allowed)
        << static_cast<int>(c.Caller) << " " << c.Address << " " << c.Size;
  }
}

class EepromWriterTest : public EepromBenchTest {};

TEST_F(EepromWriterTest, TheGuardAndTheMissingSnapshotRefuseWithoutWriting) {
  Bench.Fake->ClearLog();
  TEepromWriter calibration(*Bench.Scanner, TEepromCaller::Calibration);
  const TBytes data(64, 0x5A);
  // Into the area before the snapshot, and a block whose CRC would reach the record.
  EXPECT_FALSE(calibration.WriteRaw(1000, data));
  // With the snapshot taken, the next refusal can only come from the range: 64 data bytes and a
  // 4-byte CRC from IdentityAddress - 64 would end 4 bytes inside the record.
  ASSERT_TRUE(calibration.BeginAreaWrite());
  std::uint32_t address = IdentityAddress - 64;
  EXPECT_FALSE(calibration.WriteBlock(address, data));
  // WriteBlock moves the caller's address on only when it succeeds; below it advances by 64 + 4
  // bytes.
  EXPECT_EQ(address, IdentityAddress - 64);
  TEepromWriter identity(*Bench.Scanner, TEepromCaller::Identity);
  EXPECT_FALSE(identity.WriteRaw(IdentityAddress - 1, data));
  EXPECT_EQ(calibration.Refused() + identity.Refused(), 3);
  EXPECT_TRUE(Writes().empty());

  // What the guard lets through goes out, the block with its CRC and read-back.
  address = IdentityAddress - 68;
  EXPECT_TRUE(calibration.WriteBlock(address, data));
  EXPECT_EQ(address, IdentityAddress);
  EXPECT_EQ(Writes().size(), 2u);
  const TBytes stored = Memory();
  EXPECT_EQ(TBytes(stored.begin() + IdentityAddress - 68, stored.begin() + IdentityAddress - 4), data);
}

TEST_F(EepromWriterTest, SnapshotsTakeTheAreaUnderFreshNamesAndRestoreIt) {
  const TLocalDateTime now = Wall.Now();
  TEepromWriter first(*Bench.Scanner, TEepromCaller::Calibration);
  TEepromWriter second(*Bench.Scanner, TEepromCaller::Calibration);
  ASSERT_TRUE(first.BeginAreaWrite());
  // Both snapshots fall in the same second, so the second gets "-2" in its name instead of
  // replacing the first.
  ASSERT_TRUE(second.BeginAreaWrite());
  const std::string base = EepromSnapshotName(Serial, now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);
  EXPECT_EQ(base, "K9A01234-20250304-" + std::string(now.Hour < 10 ? "0" : "") + std::to_string(now.Hour) +
                      (now.Minute < 10 ? "0" : "") + std::to_string(now.Minute) + (now.Second < 10 ? "0" : "") +
                      std::to_string(now.Second));
  // The names are sorted by character and '-' comes before '.', so the later file stands first.
  EXPECT_EQ(BackupFiles(), (std::vector<std::string>{base + "-2.bin", base + ".bin"}));
  EXPECT_EQ(std::filesystem::path(first.SnapshotPath()).filename(), base + ".bin");
  EXPECT_EQ(EepromSnapshotName("", 2026, 12, 1, 0, 5, 9), "EEPROM-20261201-000509");

  // The snapshot is the area in the backup format.
  TBytes saved = BackupBytes(*ReadFileBytes(first.SnapshotPath()));
  // The size shows that the snapshot holds the area alone, without the identity record.
  ASSERT_EQ(saved.size(), AreaSize);
  ScrambleBackup(saved, Serial);
  EXPECT_EQ(saved, Area);
}

TEST_F(EepromWriterTest, ASnapshotThatCannotBeTakenRefusesTheWriteNamingWhy) {
  // A file where the Backup folder belongs: nothing can be saved there.
  std::filesystem::create_directories(GetSystemFolder(true));
  SaveFileBytes(GetSystemFolder(false) + "Backup", "x");
  Bench.Notifier.Expect({"EEPROM snapshot not saved: ", TBoxButtons::OK, BoxOK, "Error", true});
  Bench.Fake->ClearLog();
  TEepromWriter writer(*Bench.Scanner, TEepromCaller::Restore);
  EXPECT_FALSE(writer.BeginAreaWrite());
  EXPECT_FALSE(writer.WriteRaw(0, TBytes(16, 0)));
  EXPECT_TRUE(Writes().empty());
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_NE(Bench.Notifier.Boxes[0].Text.find("Nothing written."), std::string::npos);

  // A read refused (the session stops with it) and no session: refused alike.
  std::filesystem::remove(GetSystemFolder(false) + "Backup");
  Bench.Notifier.Expect({"EEPROM snapshot not saved: the EEPROM could not be read whole. Nothing written.",
                         TBoxButtons::OK, BoxOK, "Error"});
  Bench.Fake->RejectVendorRequest(vrEepromRead, 1);
  TEepromWriter readFails(*Bench.Scanner, TEepromCaller::Calibration);
  EXPECT_FALSE(readFails.BeginAreaWrite());
  std::string error;
  EXPECT_FALSE(SaveEepromSnapshot(*Bench.Scanner, error));
  EXPECT_EQ(error, "no instrument session");
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BackupFiles().empty());
}

class EepromBackupTest : public EepromBenchTest {
 protected:
  std::string File(const std::string& name) const { return Bench.Dir.Path(name); }
  TBackupProgressLog Progress;
};

TEST_F(EepromBackupTest, BackupThenRestoreLeavesTheAreaAndTheRecordAsTheyWere) {
  const TBytes before = Memory();
  TEepromBackup backup(*Bench.Scanner, &Progress);
  ASSERT_TRUE(backup.SaveToFile(File("k.bin")));
  EXPECT_EQ(Progress.Labels, std::vector<std::string>{"Backing up Factory Calibration Data"});
  // One position and one pump for each piece. The percentage is cut to a whole number: after 159
  // pieces it is 162816 * 100 / 163776 = 99, and only the last piece brings 100.
  ASSERT_EQ(Progress.Positions.size(), 160u);
  EXPECT_EQ(Progress.Positions.front(), 0);  // 1024 * 100 / 163776
  EXPECT_EQ(Progress.Positions.back(), 100);
  EXPECT_EQ(Progress.Pumps, 160);
  const std::string saved = *ReadFileBytes(File("k.bin"));
  ASSERT_EQ(saved.size(), AreaSize);
  TBytes plain = BackupBytes(saved);
  ScrambleBackup(plain, Serial);
  EXPECT_EQ(plain, Area);

  Bench.Fake->ClearLog();
  TBackupProgressLog restoring;
  TEepromBackup restore(*Bench.Scanner, &restoring);
  std::string reason;
  EXPECT_EQ(restore.RestoreFromFile(File("k.bin"), reason), TRestoreResult::Written) << reason;
  EXPECT_EQ(Memory(), before);
  const std::vector<TFakeCall> writes = Writes();
  ASSERT_EQ(writes.size(), 160u);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // Pieces go out in ascending order without gaps; the last one starts at 159 * 1024 = 162816.
    EXPECT_EQ(AddressOf(writes[i]), i * PieceSize);
    EXPECT_EQ(writes[i].Data.size(), i + 1 < writes.size() ? 1024u : 960u);
  }
  // Every piece is read back after it was written.
  int readBacks = 0;
  // This value stands for no write pending, so the snapshot's reads before the first write are not
  // counted. A match sets it again, so a second read of the same address does not count twice.
  std::uint32_t lastWrite = 0xFFFFFFFF;
  for (const TFakeCall& call : Bench.Fake->ControlLog()) {
    if (call.Request == vrEepromWrite) lastWrite = AddressOf(call);
    if (call.Request == vrEepromRead && AddressOf(call) == lastWrite) ++readBacks, lastWrite = 0xFFFFFFFF;
  }
  EXPECT_EQ(readBacks, 160);
  EXPECT_EQ(restoring.Labels, std::vector<std::string>{"Restoring Factory Calibration Data"});
  EXPECT_EQ(restoring.Positions.back(), 100);
  // The restore took its snapshot first.
  EXPECT_EQ(BackupFiles().size(), 1u);
}

TEST_F(EepromBackupTest, AFailedBackupLeavesNoNewFileAndAnOldOneUntouched) {
  SaveFileBytes(File("old.bin"), "old contents");
  // The pump follows each piece, so the hook at the 39th arms the fault for the next read. By then
  // much of the area has been read, and the old file must still be whole.
  Progress.AtPumpNumber = 39;
  Progress.AtPump = [this] { Bench.Fake->ShortenNextEepromRead(3); };  // the 40th piece
  TEepromBackup shortRead(*Bench.Scanner, &Progress);
  EXPECT_FALSE(shortRead.SaveToFile(File("old.bin")));
  EXPECT_EQ(*ReadFileBytes(File("old.bin")), "old contents");

  Bench.Scanner->CloseSession();
  TEepromBackup noSession(*Bench.Scanner, nullptr);
  EXPECT_FALSE(noSession.SaveToFile(File("old.bin")));
  EXPECT_FALSE(noSession.SaveToFile(File("new.bin")));
  EXPECT_EQ(*ReadFileBytes(File("old.bin")), "old contents");
  EXPECT_FALSE(std::filesystem::exists(File("new.bin")));
}

TEST_F(EepromBackupTest, FilesThatAreShortForeignOrDamagedAreRefusedBeforeAnyWrite) {
  TBytes good = Area;
  ScrambleBackup(good, Serial);
  TBytes foreign = Area;
  // Right length, wrong key: unscrambled with the bench's serial it turns to noise and fails the
  // directory check just as a damaged file does. The two cannot be told apart, hence one message
  // naming both.
  ScrambleBackup(foreign, "K9A01299");
  TBytes damaged = Area;
  damaged[9] ^= 0x01;  // the directory's CRC
  ScrambleBackup(damaged, Serial);
  TBytes wrongMarker = Area;
  wrongMarker[0] = 0x56;
  ScrambleBackup(wrongMarker, Serial);
  // A folder under the file's name does exist, so a test for existence alone would not catch this
  // case.
  std::filesystem::create_directories(File("folder.bin"));
  const struct {
    std::string Name;
    std::string Content;
    std::string Reason;
  } cases[] = {
      {"short.bin", BackupText(good).substr(0, 50000),
       "Backup file is incomplete (50000 of 163776 bytes). Nothing written."},
      {"empty.bin", "", "Backup file is incomplete (0 of 163776 bytes). Nothing written."},
      {"foreign.bin", BackupText(foreign), "Backup file is damaged or belongs to another instrument. Nothing written."},
      {"damaged.bin", BackupText(damaged), "Backup file is damaged or belongs to another instrument. Nothing written."},
      {"marker.bin", BackupText(wrongMarker),
       "Backup file is damaged or belongs to another instrument. Nothing written."},
      {"folder.bin", "", "Cannot read file " + File("folder.bin") + ". Nothing written."},
      {"missing.bin", "", "Cannot read file " + File("missing.bin") + ". Nothing written."},
  };
  Bench.Fake->ClearLog();
  for (const auto& c : cases) {
    if (c.Name != "folder.bin" && c.Name != "missing.bin") SaveFileBytes(File(c.Name), c.Content);
    TEepromBackup restore(*Bench.Scanner, &Progress);
    std::string reason;
    EXPECT_EQ(restore.RestoreFromFile(File(c.Name), reason), TRestoreResult::Refused) << c.Name;
    EXPECT_EQ(reason, c.Reason) << c.Name;
  }
  EXPECT_TRUE(Writes().empty());
  // No snapshot either: the file is checked before the area is saved, so a bad file adds nothing
  // to the Backup folder.
  EXPECT_TRUE(BackupFiles().empty());

  // No session: refused too, never written.
  SaveFileBytes(File("good.bin"), BackupText(good));
  Bench.Scanner->CloseSession();
  TEepromBackup restore(*Bench.Scanner, nullptr);
  std::string reason;
  EXPECT_EQ(restore.RestoreFromFile(File("good.bin"), reason), TRestoreResult::Refused);
  EXPECT_EQ(reason, "No instrument is connected. Nothing written.");
}

TEST_F(EepromBackupTest, ALongerFileRestoresItsFirstAreaAndAnUncalibratedAreaIsAccepted) {
  TBytes other = MakeCalibratedArea(23, 50000);
  TBytes file = other;
  ScrambleBackup(file, Serial);
  // The tail of 170000 - 163776 = 6224 bytes must be ignored. Written out, it would start at the
  // identity record, which is why the record is compared below.
  file.resize(170000, 0x42);
  SaveFileBytes(File("long.bin"), BackupText(file));
  const TBytes identity = StoredIdentity();
  std::string reason;
  EXPECT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(File("long.bin"), reason), TRestoreResult::Written)
      << reason;
  EXPECT_EQ(StoredArea(), other);
  EXPECT_EQ(StoredIdentity(), identity);

  // An area of 0xFF throughout has no directory marker, yet it is accepted where a single wrong
  // marker byte was refused above.
  TBytes blank(AreaSize, 0xFF);
  ScrambleBackup(blank, Serial);
  SaveFileBytes(File("blank.bin"), BackupText(blank));
  EXPECT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(File("blank.bin"), reason), TRestoreResult::Written);
  EXPECT_EQ(StoredArea(), TBytes(AreaSize, 0xFF));
}

TEST_F(EepromBackupTest, APieceLostMidRestoreFailsAndTheSnapshotBringsTheAreaBack) {
  TBytes other = MakeCalibratedArea(31, 30000);
  ScrambleBackup(other, Serial);
  SaveFileBytes(File("other.bin"), BackupText(other));

  // Acknowledged but not stored: the read-back sees it.
  Bench.Fake->DropEepromWrite(40);
  std::string reason;
  // Failed, not Refused: 39 pieces were already stored, so the area is a mix of old and new, and
  // the snapshot is the way back.
  EXPECT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(File("other.bin"), reason), TRestoreResult::Failed);
  ASSERT_EQ(BackupFiles().size(), 1u);
  const std::string firstSnapshot = GetBackupFolder(false) + BackupFiles()[0];

  // Rejected, and the session stops with it.
  Bench.Clock.AdvanceMs(1000);
  Bench.Fake->ClearLog();
  Bench.Fake->LoseSessionAt(vrEepromWrite, 40);
  EXPECT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(File("other.bin"), reason), TRestoreResult::Failed);
  // The rejected request is logged too, so 40 means that nothing was sent after it.
  EXPECT_EQ(Writes().size(), 40u);
  EXPECT_FALSE(EepromSessionUp(*Bench.Scanner));
  EXPECT_EQ(BackupFiles().size(), 2u);

  // Back on the bus, the first snapshot restores the former area byte for byte.
  Bench.Fake->Plug();
  Bench.Connect();
  // Without this check the last comparison would prove little, as an area that never changed would
  // pass it.
  EXPECT_NE(StoredArea(), Area);
  EXPECT_EQ(TEepromBackup(*Bench.Scanner, nullptr).RestoreFromFile(firstSnapshot, reason), TRestoreResult::Written)
      << reason;
  EXPECT_EQ(StoredArea(), Area);
}

}  // namespace
