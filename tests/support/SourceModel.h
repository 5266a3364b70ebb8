#pragma once
// The simulated source of the service bench: the level a port gives for a frequency, an
// attenuator step and a DAC code, and the decoding of the words a point request carries
// back to that step and code. Only the level law is on by default.
//
//   L = Lmax(f) + ripple(f) - A(s) + D(code), floored at MinLevel
//   Lmax(f) = MaxLevel + MaxLevelSlope * f / 1 GHz
//   ripple(f) = RippleDb * sin(2 pi f / RipplePeriod)        (off while RippleDb is 0)
//   A(s) = s * DbPerStep + StepError[s]
//   D(code) = 20 log10(1 + Q x^2 + R x), x = code - DAC offset

#include <cstdint>
#include <string>
#include <vector>

class TSourceModel {
 public:
  // Setters refuse (return false, keep the old value) anything not finite.
  bool SetMaxLevel(double dbm, double slopeDbPerGHz = 0);
  bool SetRipple(double db, double periodHz);
  bool SetDbPerStep(double db);
  bool SetStepErrors(std::vector<double> errorsDb);
  bool SetDacLaw(double q, double r, int offset);
  bool SetMinLevel(double dbm);

  double MaxLevelAt(double frequency) const;
  double StepLoss(int step) const;
  double DacGain(int code) const;
  double Level(double frequency, int step, int code) const;

  // The step of the hardware `type` whose attenuator word is `word` (the installed device's
  // DSP kind decides the coding); a word no step makes gives the step with the nearest word.
  static int DecodeStep(int type, std::uint16_t word, int stepCount = StepLimit);
  // The DAC code of a DAC word, within 0..4095.
  static int DecodeDac(std::uint16_t word);

  static constexpr int StepLimit = 77;
  int DacOffset() const { return Offset; }

 private:
  double MaxLevel = 10;
  double Slope = 0;
  double RippleDb = 0;
  double RipplePeriod = 1e9;
  double DbPerStep = 1;
  std::vector<double> StepErrors;
  double Q = 0;
  double R = 0;
  int Offset = 0;
  double MinLevel = -100;
};
