#pragma once
// How the analyzer box turns the synthesizer words of a request into the frequency its
// chain puts out: the DDS word sets the PLL's reference, N and M divide and multiply it,
// and the switch flags route the PLL output (halved or not, mixed down with one of two
// fixed oscillators or not, and on the second model multiplied by 2 or 3).
//
// Written from the hardware's point of view, apart from the program's planner, so that the
// emulated box checks the planner instead of agreeing with it by construction.

#include <cstdint>

// The box's own constants of one model row.
struct TSynthHardware {
  long double DdsReference = 320e6L;           // Hz, the DDS clock
  long double MainMixer = 1839e6L;             // Hz, the main down-mixer oscillator
  long double AuxMixer = 1839e6L + 1e6L / 11;  // Hz, the auxiliary one
  bool SecondModel = false;                    // output multiplier fitted (row 6)
};

TSynthHardware SynthHardwareOfRow(int row);

// One chain's settings as a point request carries them.
struct TChainWords {
  std::uint32_t PllWord = 0;  // N in bits 0-13, M's low nibble in 14-17, M's upper 12 bits in 20-31
  std::uint64_t DdsWord = 0;  // 48 bits
  std::uint8_t Flags = 0;
  std::uint8_t Band = 0;
};

struct TChainPath {
  unsigned N = 0;  // PLL reference divider
  unsigned M = 0;  // PLL feedback divider
  bool Undivided = false;
  bool Mixed = false;
  bool Aux = false;
  int Multiplier = 1;
};

// Which way the chain's switches send the signal, from the words alone.
TChainPath DecodeChainPath(const TSynthHardware& hardware, const TChainWords& words);

// The chain's output frequency in Hz; NaN when the PLL cannot lock (N or M zero).
double ChainFrequency(const TSynthHardware& hardware, const TChainWords& words);
