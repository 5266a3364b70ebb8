#pragma once
// The backup file of the EEPROM's calibration area: the area's 163776 bytes in address
// order, each combined with a keystream seeded from the instrument's serial number, so a
// file restores only into the instrument it was taken from. No header, no checksum: the
// restore checks the unscrambled directory block instead, and refuses anything incomplete
// or foreign before its first write.

#include <cstdint>
#include <span>
#include <string>

#include "service/model/eeprom/EepromScramble.h"
#include "service/model/eeprom/EepromWriter.h"

class TScanner;

// An unscrambled area worth writing: the directory block at 0 holds the marker 0xAA55,
// the CRC-32 that follows it matches and the system block's address lies inside the area;
// or the area was never calibrated (every byte 0xFF).
bool BackupAreaPlausible(std::span<const std::uint8_t> area);

enum class TRestoreResult {
  Written,  // every piece written and read back unchanged
  Refused,  // nothing written; the reason is told
  Failed,   // a piece did not read back as written: the area is damaged
};

class TEepromBackup {
 public:
  // The progress goes to `progress` when given.
  TEepromBackup(TScanner& scanner, IEepromProgress* progress);

  // The area read into memory in 160 pieces, scrambled with the instrument's serial and
  // saved as `fileName` (replaced whole, never half-written). False when a piece came back
  // short or the file could not be saved: then no new file, and an old one is untouched.
  bool SaveToFile(const std::string& fileName);

  // The whole file read and checked first: readable, at least the area long (a longer file
  // gives its first 163776 bytes), an instrument session, and after unscrambling with the
  // instrument's serial a plausible area. Then the snapshot, then 160 pieces written, each
  // read back and compared. `reason` tells why a restore was refused; empty when the
  // operator was told already (a snapshot that failed).
  TRestoreResult RestoreFromFile(const std::string& fileName, std::string& reason);

 private:
  void Step(std::uint32_t done);

  TScanner& Scanner;
  IEepromProgress* Progress;
};
