/*
 * Guards writes to the instrument's EEPROM and keeps a copy of the calibration area before it
 * changes. A TEepromWriter serves one scanner and one kind of caller; WriteRaw and WriteBlock
 * first ask Permit, which combines the address rule, the snapshot flag and the session check.
 * BeginAreaWrite sets that flag once SaveEepromSnapshot has read, scrambled and stored the area,
 * so it must succeed before a write below AreaSize gets through. Reads bypass the guard.
 */
#include "service/model/eeprom/EepromWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "engine/sweep/Scanner.h"
#include "platform/LocalClock.h"
#include "platform/OperatorNotifier.h"
#include "service/model/eeprom/EepromScramble.h"

using namespace EepromMap;

bool EepromWriteAllowed(TEepromCaller caller, std::uint32_t address, std::size_t size) {
  // Comparing the size with the room left after the address cannot wrap, because the address was
  // found below EepromSize first. Two bytes at 163775 end at 163777: PatternTest may write them,
  // Restore may not.
  if (size == 0 || address >= EepromSize || size > EepromSize - address) return false;
  const std::uint64_t end = std::uint64_t{address} + size;
  switch (caller) {
    case TEepromCaller::Identity:
      return address >= IdentityAddress && end <= IdentityAddress + IdentitySize;
    case TEepromCaller::PatternTest:
      return true;
    case TEepromCaller::Restore:
    case TEepromCaller::Calibration:
      return end <= AreaSize;
  }
  return false;
}

bool EepromSessionUp(const TScanner& scanner) {
  const IScannerSession* session = scanner.GetSession();
  return session && session->Active();
}

// After a false return the buffer still has the area's full size but holds at best the pieces read
// so far, so its size says nothing about success.
bool ReadEepromArea(TScanner& scanner, TEepromBytes& area, IEepromProgress* progress) {
  area.assign(AreaSize, 0);
  if (!EepromSessionUp(scanner)) return false;
  for (std::uint32_t address = 0; address < AreaSize;) {
    const std::uint32_t n = std::min(PieceSize, AreaSize - address);
    if (scanner.ReadEEPROM(address, std::span(area).subspan(address, n)) < static_cast<int>(n)) return false;
    address += n;
    if (progress) {
      progress->SetPosition(static_cast<int>(std::uint64_t{address} * 100 / AreaSize));
      progress->Pump();
    }
  }
  return true;
}

std::string EepromSnapshotName(const std::string& serial, int year, int month, int day, int hour, int minute,
                               int second) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute, second);
  return (serial.empty() ? std::string("EEPROM") : serial) + stamp;
}

std::optional<std::string> SaveEepromSnapshot(TScanner& scanner, std::string& error) {
  if (!EepromSessionUp(scanner)) {
    error = "no instrument session";
    return std::nullopt;
  }
  const std::string serial = scanner.GetSerialNumber();
  TEepromBytes area;
  if (!ReadEepromArea(scanner, area)) {
    error = "the EEPROM could not be read whole";
    return std::nullopt;
  }
  ScrambleBackup(area, serial);

  const TLocalDateTime now = WallClock().Now();
  const std::string folder = GetBackupFolder(true);
  const std::string base = folder + EepromSnapshotName(serial, now.Year, now.Month, now.Day, now.Hour, now.Minute,
                                                      now.Second);
  std::string path = base + ".bin";
  std::error_code ec;
  // A failed lookup also enters the loop, else it would pass for a free name. With the plain name
  // and "-2" taken, the path ends on "-3".
  for (int n = 2; std::filesystem::exists(path, ec) || ec; ++n) {
    if (ec) {
      error = "cannot look into " + folder + ": " + ec.message();
      return std::nullopt;
    }
    path = base + "-" + std::to_string(n) + ".bin";
  }
  try {
    SaveFileBytes(path, std::string_view(reinterpret_cast<const char*>(area.data()), area.size()));
  } catch (const EFileError& e) {
    error = e.what();
    return std::nullopt;
  }
  return path;
}

TEepromWriter::TEepromWriter(TScanner& scanner, TEepromCaller caller) : FScanner(scanner), FCaller(caller) {}

bool TEepromWriter::BeginAreaWrite() {
  if (FSnapshotTaken) return true;
  std::string error;
  const std::optional<std::string> path = SaveEepromSnapshot(FScanner, error);
  // A failure leaves the flag unset, so the next call tries the snapshot again.
  if (!path) {
    ShowOperatorMessageBox("Error", "EEPROM snapshot not saved: " + error + ". Nothing written.",
                           TMessageIcon::Warning);
    return false;
  }
  FSnapshotTaken = true;
  FSnapshotPath = *path;
  return true;
}

bool TEepromWriter::Permit(std::uint32_t address, std::size_t size) {
  // The start address is enough: a range starting at or above AreaSize runs away from the area.
  const bool reachesArea = address < AreaSize;
  if (!EepromWriteAllowed(FCaller, address, size) || (reachesArea && !FSnapshotTaken)) {
    ++FRefused;
    return false;
  }
  // A missing session blocks the write too, but is not counted in FRefused.
  return EepromSessionUp(FScanner);
}

int TEepromWriter::Read(std::uint32_t address, std::span<std::uint8_t> buffer) {
  return FScanner.ReadEEPROM(address, buffer);
}

bool TEepromWriter::WriteRaw(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!Permit(address, data.size())) return false;
  FScanner.WriteEEPROM(address, data);
  return true;
}

bool TEepromWriter::WriteBlock(std::uint32_t& address, std::span<const std::uint8_t> data) {
  // The 4 bytes are the block's CRC. For Calibration, 16 data bytes at 163760 would just fit, but
  // with the CRC they end at 163780 and are refused.
  if (!Permit(address, data.size() + 4)) return false;
  return FScanner.WriteEEPROMBlock(address, data);
}
