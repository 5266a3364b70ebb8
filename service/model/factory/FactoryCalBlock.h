#pragma once
// The factory calibrations' writes into the EEPROM's calibration area: the power block of
// one port (header, table steps, the port's area of packed lists, directory) and the port
// calibration block of one port (header and the port's error terms), each after the
// writer's snapshot, with the header merge that keeps the other port's stamps.
//
// The power block is written so that no interrupted write leaves a port marked calibrated
// over tables that are not its own: the header first goes out with the port's flag 0,
// then the area, the table steps and the directory, and only then the header with flag 1.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Types.h"
#include "engine/power/EepromTables.h"

class TEepromWriter;
class TScanner;

// The attenuator settings the DAC's effect is measured at.
inline constexpr std::array<std::uint16_t, 7> PowerTableSteps{0, 1, 3, 6, 10, 15, 21};
inline constexpr int PowerGridType = 8;
inline constexpr int PortCalGridType = 9;

// What one port's power calibration measured; every list has one value per grid point.
struct TPowerCalLists {
  std::vector<TDoubles> P;  // per step setting
  std::vector<TDoubles> H;  // per table step: half the +2 dB code
  std::vector<TDoubles> F;  // per table step: the full +2 dB code
  TDoubles K;
  TDoubles X;  // hardware type 4 only
  int Dac0 = 0;
  int Dac15 = 0;
};

// What the power block is built for besides the lists.
struct TPowerBlockSetup {
  int Port = 0;
  int HardwareType = 3;
  double FreqLimit = 0;  // Hz
  double MaxCalLevel = 10;
  int DacOffset = 2048;
};

// The bytes of one port's area: the DAC block and every packed list with their CRCs.
std::uint32_t PowerAreaSize(int hardwareType, int points, int stepCount);

// A list a packed list block can hold: every value finite and its range within the int16
// units of 0.01 dB.
bool PackableList(std::span<const double> values);
// The lists of a power block: the counts match the setup and every list is packable over
// the same number of points, and the +2 dB codes and their halves are valid unsigned codes.
bool PowerListsWritable(const TPowerCalLists& lists, int hardwareType);

// A port's stamp from the wall clock and the temperature.
TPortStamp CalibrationStamp(double temperature);
// MHz rounded half away from zero.
std::int32_t GridTopMHz(double frequency);

// The new power header for the setup with the port's stamp, merged with the old header
// read from the EEPROM (nothing when it did not read with a good CRC): when the old one's
// first seven fields equal the new ones the other port's flag, date, time and temperature
// are kept byte for byte, else cleared.
TPowerHeaderBytes MergedPowerHeader(const TPowerBlockSetup& setup, int stepCount, const TPortStamp& stamp,
                                    const std::optional<TPowerHeaderBytes>& old);
// The same for the port calibration block: kept when the old header is of type 1, grid 9
// and the same top MHz.
TSystemHeaderBytes MergedSystemHeader(std::int32_t topMHz, int port, const TPortStamp& stamp,
                                      const std::optional<TSystemHeaderBytes>& old);
// A header with the port's flag set to 0 (the interim header of a power block write).
TPowerHeaderBytes WithPortCleared(TPowerHeaderBytes header, int port);

// The block at `address` with a good CRC, else nothing.
std::optional<TPowerHeaderBytes> ReadPowerHeader(TScanner& scanner);
std::optional<TSystemHeaderBytes> ReadSystemHeader(TScanner& scanner, std::uint32_t address);
// The port calibration block's address from the directory, when it reads with a good CRC.
std::optional<std::uint32_t> ReadSystemAddress(TScanner& scanner);

// One packed list block at `address` (advanced past it); false when it was not written.
bool WritePackedList(TEepromWriter& writer, std::uint32_t& address, std::span<const double> values);

enum class TBlockWrite {
  Written,
  Refused,  // nothing written: the lists, the snapshot or the addresses refused it
  Failed,   // a block did not read back as written
};

// The whole power block of the setup's port through `writer` (its snapshot first). The
// lists are checked before anything is written.
TBlockWrite WritePowerBlockTo(TEepromWriter& writer, const TPowerBlockSetup& setup, const TPowerCalLists& lists,
                              const TPortStamp& stamp);

// One port's error terms for the port calibration block: per point the three terms of
// the reflection path and the first of the transmission path.
struct TPortCalTerms {
  TComplexes Term1, Term2, Term3, Transmission;
};
// Its header (merged) and data: the data first, the header after it. `systemAddress` from
// the directory; a block that would reach the identity record refuses the write.
TBlockWrite WritePortCalTo(TEepromWriter& writer, std::uint32_t systemAddress, std::int32_t topMHz, int port,
                           const TPortCalTerms& terms, const TPortStamp& stamp);

// The erase: a header of type 0 with the zero date and time texts of both ports.
TSystemHeaderBytes ErasedSystemHeader();

// After a successful write the plain backup "<serial>.bin" in the Backup folder is out of
// date: it goes (the snapshots stay).
void DeleteOutdatedBackup(TScanner& scanner);

inline constexpr const char* EepromWriteErrorText = "EEPROM Write Error!";
inline constexpr const char* CalDataOutOfRangeText = "Calibration data out of range. EEPROM not written.";
