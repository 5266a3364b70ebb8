#pragma once
// The per-port results of the test-level and receiver-compression procedures, which the
// procedures that follow read: the attenuator setting and level-DAC code that give the test
// level at each point, the level measured with them, and the meter and reference-receiver
// levels of the compression run. They are never saved; a failed or cancelled run empties
// the tables it fills.

#include <array>
#include <cstddef>
#include <vector>

// The tables live on the service form; this is the procedures' view of them.
struct TLevellingTables {
  // Index: port 0 or 1.
  std::array<std::vector<int>, 2>& TLDacCodes;      // absolute level-DAC code
  std::array<std::vector<int>, 2>& TLStepSettings;  // step-attenuator setting
  std::array<std::vector<double>, 2>& TLPowers;     // dBm measured with those settings
  std::array<std::vector<double>, 2>& RCompMeterLevels;  // dBm, the setting 18 steps above
  std::array<std::vector<double>, 2>& RCompRefLevels;    // dB, reference receiver at test level

  // The three test-level tables of `port` sized to `points` (zeros), or emptied.
  void SizeTestLevel(int port, int points);
  void EmptyTestLevel(int port);
  void SizeRCompression(int port, int points);
  void EmptyRCompression(int port);

  // Whether `port` has a complete test level (or R-receiver compression) for a range of
  // `points`: a table of another size counts as missing, so no reader indexes past its end.
  bool HasTestLevel(int port, int points) const;
  bool HasRCompression(int port, int points) const;
};

// Level-DAC codes per dB that the level adjustment starts from; it learns a better one on
// the way and keeps it for the rest of the program run, for both ports.
inline constexpr double InitialDacGain = -500;
extern double DacGain;
