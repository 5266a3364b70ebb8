#pragma once
// The source power module: holds the instrument's factory calibration tables, read from
// its EEPROM at every connection, and turns them into hardware settings and factory
// corrections. A requested power at a frequency becomes per port an attenuator step and a
// level DAC code; the factory system terms and receiver factors come out per port and
// frequency, as identity values when the tables are absent.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/Types.h"
#include "engine/power/EepromTables.h"
#include "engine/power/PowerWords.h"

class TPowerModule : public TObject, public IPowerWords {
 public:
  // Hardware type and DAC offset from the selected model.
  TPowerModule();
  ~TPowerModule() override;
  TPowerModule(const TPowerModule&) = delete;
  TPowerModule& operator=(const TPowerModule&) = delete;

  // Hz: the grid of every table of the power block, and that of the system block.
  TDoubles PowerGrid;
  TDoubles SystemGrid;
  // Attenuator steps, ascending, at which the DAC gain rows were measured.
  std::vector<int> GainSteps;
  // Per port, StepCount rows over PowerGrid: the level (dBm) of each step, DAC at offset.
  std::array<std::vector<TDoubles>, 2> LevelTable;
  // Hz. The last segment of every grid ends here; the sweep limits read it too.
  double MaxCalFrequency = 3.2e9;
  // Per port, GainStepCount rows over PowerGrid: the level rise (dB) at code A and B.
  std::array<std::vector<TDoubles>, 2> GainTableA;
  std::array<std::vector<TDoubles>, 2> GainTableB;
  // Per port over PowerGrid: the level at DAC code 0 relative to the step's level (dB).
  std::array<TDoubles, 2> ZeroCodeTable;
  // Per port, relative to DacOffset: the codes of the gain rows at step 0 and at the others.
  int CodeA0[2] = {};
  int CodeB0[2] = {};
  int CodeA[2] = {};
  int CodeB[2] = {};
  int StepCount = 0;
  int GainStepCount = 0;
  // The DAC code that stands for relative code 0.
  int DacOffset;
  // dBm, the upper end of the calibrated power range.
  double MaxCalPower = 0;
  std::uint8_t PowerCalPresent[2] = {};
  int HardwareType;
  std::uint16_t PowerGridType = 0;
  std::uint16_t SystemGridType = 0;
  // Fired with the module as sender after every reading of the tables.
  std::function<void(TObject* Sender)> OnCalibrationRead;
  std::uint8_t SystemCalPresent[2] = {};
  // Per port over SystemGrid.
  std::array<TComplexes, 2> SysTracking;
  std::array<TComplexes, 2> SysDirectivity;
  std::array<TComplexes, 2> SysSourceMatch;
  std::array<TComplexes, 2> SysTransmission;
  std::uint8_t ReceiverCalPresent[2] = {};
  // Per port over PowerGrid, dB.
  std::array<TDoubles, 2> ReceiverTable;
  TPowerHeaderBytes PowerHeader{};
  TSystemHeaderBytes SystemHeader{};

  // 4 for model rows 4 and 5, else 3.
  static int GetHardwareType();
  static int DacOffsetForType(int type);
  static int GetDacOffset();
  // The attenuator word of a step by the device's DSP kind; 0 where the hardware defines
  // none (no power control, or a type the DSP kind does not know).
  static std::uint16_t MakeAttenuatorWord(int type, int step);

  std::uint16_t GetAttenuatorWord(int step) const override;
  std::uint16_t GetModelAttenuatorWord(int step) const override;
  std::uint16_t GetDacWord(int code) const override;

  // NoTablePowerCode without usable tables for the port.
  TPowerCode GetPowerCode(int port, double frequency, double power) const;
  void GetSystemTerms(int port, double frequency, TComplex& tracking, TComplex& directivity,
                      TComplex& sourceMatch) const;
  void GetSystemTransmission(int port, double frequency, TComplex& transmission) const;
  double GetReceiverFactor(int port, double frequency) const;
  double GetReceiverTransmissionFactor(int port, double frequency) const;
  bool HasPowerCalibration(int port) const;
  bool HasSystemCalibration(int port) const;

  // The information box: product, serial number, versions, temperature, power range and
  // the calibration stamps, in the interface language.
  void ShowEepromInfo() const;
  std::string GetEepromInfoText() const;

  // Reads the tables through the scanner link. Other events may run while it reads; a
  // reconnect meanwhile starts a newer reading, and this one then returns false without
  // changing anything more, as it does at shutdown.
  bool ReadCalibrationTables();

  // Installs ScannerConnected as the scanner link's connection hook.
  void DataModuleCreate();
  // Reads the tables, then fires OnCalibrationRead (not for an abandoned reading).
  void ScannerConnected();

  // With the current MaxCalFrequency.
  bool BuildFrequencyGrid(int gridType, TDoubles& grid) const;

  // The DAC code x (relative) at which the quadratic amplitude model through (a, gA) and
  // (b, gB) rises by `rise` dB. NaN when the calibration gives no usable answer.
  static double SolveDacCode(double a, double b, double gainA, double gainB, double rise);

  struct TGridSegment {
    int Lo = 0;
    int Hi = 1;
    double Fraction = 0;
  };
  // For a grid of at least two points; the fraction extrapolates beyond either end.
  static TGridSegment FindGridSegment(const TDoubles& grid, double frequency);

 private:
  bool Abandoned(unsigned generation) const;
  bool ReadPowerBlock(std::uint32_t address, unsigned generation);
  bool ReadPowerPort(int port, unsigned generation);
  bool ReadSystemBlock(std::uint32_t address, unsigned generation);
  bool PowerTablesUsable(int port) const;

  unsigned ReadGeneration = 0;
  bool HookedScanner = false;
};

inline constexpr TModuleRef<TPowerModule> PowerModule{};

// The main window's status text after a reading: empty in demo mode and when both ports
// have their tables; else the power or, failing that, the system calibration failure.
std::string GetCalibrationStatusText(const TPowerModule& module, bool demoMode);
