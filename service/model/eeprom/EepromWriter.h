#pragma once
// The one path by which the service tools write the instrument's EEPROM: raw pieces and
// CRC-guarded blocks through the scanner's session, behind a guard on who may write where,
// and a snapshot of the factory calibration area saved before anything in it changes.
//
// The map: the calibration area is 0 .. 163775, the identity record the USB controller
// boots from lies at 163776 .. 163791 and the EEPROM ends at 163839. Only the identity
// writer and the pattern test may reach the record; nobody writes past the end. Every
// caller that writes the area first takes a snapshot (BeginAreaWrite): a snapshot that
// cannot be read whole or saved refuses the write, so a failed write can always be undone
// from the Backup folder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TScanner;

namespace EepromMap {
inline constexpr std::uint32_t AreaSize = 163776;
inline constexpr std::uint32_t IdentityAddress = 163776;
inline constexpr std::uint32_t IdentitySize = 16;
inline constexpr std::uint32_t EepromSize = 163840;
// The transfer size of area copies: 159 pieces of 1024 bytes and one of 960.
inline constexpr std::uint32_t PieceSize = 1024;
inline constexpr int PieceCount = static_cast<int>((AreaSize + PieceSize - 1) / PieceSize);
}  // namespace EepromMap

using TEepromBytes = std::vector<std::uint8_t>;

// Who writes: the guard's rule depends on it.
enum class TEepromCaller {
  Identity,     // the identity record only
  PatternTest,  // the whole EEPROM
  Restore,      // the area, from a backup file
  Calibration,  // the area: power block, port calibration block, erase
};

// Label, percentage and a chance for pending events after each piece of a long transfer.
class IEepromProgress {
 public:
  virtual ~IEepromProgress() = default;
  virtual void SetLabel(const std::string& text) = 0;
  virtual void SetPosition(int percent) = 0;
  virtual void Pump() = 0;
};

// True when `caller` may write `size` bytes at `address`.
bool EepromWriteAllowed(TEepromCaller caller, std::uint32_t address, std::size_t size);

// True while the scanner has a device session that is up.
bool EepromSessionUp(const TScanner& scanner);

// Reads the area piece by piece into `area` (resized to the area's size), reporting the
// progress after each piece. False at the first piece that comes back short, and without
// a session.
bool ReadEepromArea(TScanner& scanner, TEepromBytes& area, IEepromProgress* progress = nullptr);

// The snapshot file's name for a serial number and a local time: "<serial>-<yyyymmdd>-
// <hhnnss>.bin", "EEPROM-..." for an empty serial. Never the plain "<serial>.bin" that
// the factory calibrations delete.
std::string EepromSnapshotName(const std::string& serial, int year, int month, int day, int hour, int minute,
                               int second);

// Reads the area and saves it in the backup format in the Backup folder under the
// snapshot name of the instrument's serial and the wall clock's time; a name already there
// gets "-2", "-3", ... before ".bin", so no snapshot is ever overwritten. The path saved,
// or nothing with `error` telling why.
std::optional<std::string> SaveEepromSnapshot(TScanner& scanner, std::string& error);

class TEepromWriter {
 public:
  TEepromWriter(TScanner& scanner, TEepromCaller caller);

  TScanner& Scanner() const { return FScanner; }
  TEepromCaller Caller() const { return FCaller; }

  // The snapshot, taken once per writer before the first write of the area. On failure a
  // box ("Error") names the reason and false comes back: write nothing then.
  bool BeginAreaWrite();
  // Where the snapshot went; empty before BeginAreaWrite succeeded.
  const std::string& SnapshotPath() const { return FSnapshotPath; }

  // One raw read; the bytes read, 0 without a session.
  int Read(std::uint32_t address, std::span<std::uint8_t> buffer);
  // One raw write, to be verified by the caller. False, writing nothing, when the guard
  // refuses it, when it reaches the area before BeginAreaWrite, or without a session.
  bool WriteRaw(std::uint32_t address, std::span<const std::uint8_t> data);
  // A block and its CRC through the scanner, read back and compared; `address` advances
  // past both. False, writing nothing, when refused as WriteRaw is (`address` then stays).
  bool WriteBlock(std::uint32_t& address, std::span<const std::uint8_t> data);
  // The writes refused by the guard or for a missing snapshot, for the tests' logs.
  int Refused() const { return FRefused; }

 private:
  bool Permit(std::uint32_t address, std::size_t size);

  TScanner& FScanner;
  TEepromCaller FCaller;
  bool FSnapshotTaken = false;
  std::string FSnapshotPath;
  int FRefused = 0;
};
