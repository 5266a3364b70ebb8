#pragma once
// What instruments outside the analyser would read from the simulated one, for the
// verification tests whose readings the operator types in: the power sensor (through the
// fake meter library's reading provider), a frequency counter, a spectrum analyser and a
// second network analyser looking into a port. Each reads the model as it is at the moment
// of the reading.

#include <cstdint>
#include <random>
#include <vector>

#include "core/Types.h"
#include "tests/support/ServiceBench/InstrumentModel.h"

// The power sensor on one port: the port's output at the meter's correction frequency in
// W, with a relative Gaussian noise (1 sigma) when set.
class TSensorStandIn {
 public:
  TSensorStandIn(const TInstrumentModel& model, int port, std::uint64_t seed = 1)
      : Model(model), Port(port), Random(seed) {}
  // Refuses what is not finite or below zero.
  bool SetNoise(double relative);
  double Watts(double frequency);

 private:
  const TInstrumentModel& Model;
  int Port;
  double Noise = 0;
  std::mt19937_64 Random;
};

// A counter on the driven port: the frequency of the last point with its time base off by
// `ppm`.
class TCounterStandIn {
 public:
  explicit TCounterStandIn(const TInstrumentModel& model) : Model(model) {}
  bool SetError(double ppm);
  double Frequency() const;

 private:
  const TInstrumentModel& Model;
  double Ppm = 0;
};

// A spectrum analyser on a port, tuned to one frequency with a resolution bandwidth: the
// fundamental, its harmonics (dBc by order, from the second on) and the model's spurs, or
// its noise floor where none of them falls within the bandwidth.
class TSpectrumStandIn {
 public:
  TSpectrumStandIn(const TInstrumentModel& model, int port) : Model(model), Port(port) {}
  bool SetHarmonics(std::vector<double> dbcFromSecond);
  bool SetResolution(double hz);
  bool SetFloor(double dbm);
  double LevelAt(double frequency) const;

 private:
  const TInstrumentModel& Model;
  int Port;
  std::vector<double> Harmonics;
  double Resolution = 1000;
  double Floor = -120;
};

// A second network analyser looking into a port: the port's raw match, the source match
// while it drives and the load match while the other port does.
class TNetworkAnalyserStandIn {
 public:
  explicit TNetworkAnalyserStandIn(const TInstrumentModel& model) : Model(model) {}
  TComplex Match(int port) const;
  // The same as a return loss, dB (positive).
  double ReturnLoss(int port) const;

 private:
  const TInstrumentModel& Model;
};
