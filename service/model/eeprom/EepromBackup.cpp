/*
 * Copies the EEPROM's calibration area to a scrambled file and back. Both directions hold the
 * whole area in memory: a save reaches the disk only after the full read, and a restore goes
 * through size, session, unscrambling, plausibility and snapshot in that order before its first
 * piece is written. The serial number comes from the connected instrument both times, so a session
 * must be up before the bytes can be scrambled or unscrambled.
 */
#include "service/model/eeprom/EepromBackup.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/Crc32.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "engine/link/LittleEndian.h"
#include "engine/power/EepromTables.h"
#include "engine/sweep/Scanner.h"

using namespace EepromMap;

bool BackupAreaPlausible(std::span<const std::uint8_t> area) {
  if (area.size() < AreaSize) return false;
  const std::span<const std::uint8_t> used = area.first(AreaSize);
  // Tested before the directory, because an erased area would fail the marker check: it reads
  // 0xFFFF there, not 0xAA55.
  if (std::all_of(used.begin(), used.end(), [](std::uint8_t b) { return b == 0xFF; })) return true;
  constexpr std::size_t size = EepromLayout::DirectorySize;
  const std::span<const std::uint8_t, size> block = used.first<size>();
  // The CRC lies directly behind the block it covers. The block is decoded only once CRC and
  // marker agree.
  if (GetLE32(&used[size]) != Crc32Update(0, block.data(), size)) return false;
  if (GetLE16(block.data()) != EepromLayout::DirectoryMarker) return false;
  return DecodeDirectory(block).SystemAddress < AreaSize;
}

TEepromBackup::TEepromBackup(TScanner& scanner, IEepromProgress* progress) : Scanner(scanner), Progress(progress) {}

void TEepromBackup::Step(std::uint32_t done) {
  if (!Progress) return;
  Progress->SetPosition(static_cast<int>(std::uint64_t{done} * 100 / AreaSize));
  Progress->Pump();
}

bool TEepromBackup::SaveToFile(const std::string& fileName) {
  if (Progress) Progress->SetLabel("Backing up Factory Calibration Data");
  // The serial first: the area read must not be scrambled with one read after a lost session.
  if (!EepromSessionUp(Scanner)) return false;
  const std::string serial = Scanner.GetSerialNumber();
  TEepromBytes area;
  if (!ReadEepromArea(Scanner, area, Progress)) return false;
  // Scrambled in place: from here on the buffer holds file bytes, no longer calibration data.
  ScrambleBackup(area, serial);
  try {
    SaveFileBytes(fileName, std::string_view(reinterpret_cast<const char*>(area.data()), area.size()));
  } catch (const EFileError&) {
    return false;
  }
  return true;
}

TRestoreResult TEepromBackup::RestoreFromFile(const std::string& fileName, std::string& reason) {
  if (Progress) Progress->SetLabel("Restoring Factory Calibration Data");
  std::optional<std::string> file;
  try {
    file = ReadFileBytes(fileName, MaxEepromBackupFileBytes);
  } catch (const EFileError& e) {
    reason = std::string(e.what()) + ". Nothing written.";
    return TRestoreResult::Refused;
  }
  if (!file) {
    reason = "Cannot read file " + fileName + ". Nothing written.";
    return TRestoreResult::Refused;
  }
  if (file->size() < AreaSize) {
    reason = "Backup file is incomplete (" + std::to_string(file->size()) + " of " + std::to_string(AreaSize) +
             " bytes). Nothing written.";
    return TRestoreResult::Refused;
  }
  if (!EepromSessionUp(Scanner)) {
    reason = "No instrument is connected. Nothing written.";
    return TRestoreResult::Refused;
  }
  TEepromBytes area(file->begin(), file->begin() + AreaSize);
  file.reset();
  ScrambleBackup(area, Scanner.GetSerialNumber());
  if (!BackupAreaPlausible(area)) {
    reason = "Backup file is damaged or belongs to another instrument. Nothing written.";
    return TRestoreResult::Refused;
  }

  TEepromWriter writer(Scanner, TEepromCaller::Restore);
  if (!writer.BeginAreaWrite()) {
    // The caller may pass in a preset text. An empty reason is what keeps the dialog from showing
    // a second box.
    reason.clear();
    return TRestoreResult::Refused;
  }
  TEepromBytes back(PieceSize);
  for (std::uint32_t address = 0; address < AreaSize;) {
    const std::uint32_t n = std::min(PieceSize, AreaSize - address);
    const std::span<const std::uint8_t> piece = std::span(area).subspan(address, n);
    const std::span<std::uint8_t> readBack = std::span(back).first(n);
    // The order matters: write, read the same range back, compare. A short read fails before its
    // bytes are looked at. Failing here leaves the earlier pieces already replaced, hence Failed
    // and not Refused.
    if (!writer.WriteRaw(address, piece) || writer.Read(address, readBack) < static_cast<int>(n) ||
        !std::equal(piece.begin(), piece.end(), readBack.begin())) {
      return TRestoreResult::Failed;
    }
    // Reports the start of the piece just verified, so the bar reaches 100 only after the loop.
    Step(address);
    address += n;
  }
  if (Progress) Progress->SetPosition(100);
  return TRestoreResult::Written;
}
