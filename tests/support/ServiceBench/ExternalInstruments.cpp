/*
 * Readings are computed on demand from the instrument model, so a change in the model shows in the
 * next reading with nothing to refresh. The setters return false on a value they refuse and keep
 * the previous setting. Only the power sensor carries state from one reading to the next, its
 * random generator, which makes noisy readings depend on how many were taken before.
 */
#include "tests/support/ServiceBench/ExternalInstruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool TSensorStandIn::SetNoise(double relative) {
  if (!std::isfinite(relative) || relative < 0) return false;
  Noise = relative;
  return true;
}

double TSensorStandIn::Watts(double frequency) {
  const double f = std::isfinite(frequency) && frequency > 0 ? frequency : 0;
  // dBm to watts: 10 dBm gives 10 mW, then 0.01 W.
  const double watts = std::pow(10.0, Model.OutputAt(Port, f) / 10) / 1000;
  // Leaves before any draw, so noiseless readings do not advance the random sequence.
  if (Noise == 0) return watts;
  // Box-Muller on 53-bit uniforms: the same readings with every standard library.
  const double u1 = (static_cast<double>(Random() >> 11) + 1) * 0x1.0p-53;
  const double u2 = static_cast<double>(Random() >> 11) * 0x1.0p-53;
  // The added 1 keeps u1 between 2^-53 and 1, so the logarithm never gets zero.
  const double gaussian = std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
  return watts * (1 + Noise * gaussian);
}

bool TCounterStandIn::SetError(double ppm) {
  if (!std::isfinite(ppm)) return false;
  Ppm = ppm;
  return true;
}

// With Ppm at 10, 1 GHz reads as 1.00001 GHz.
double TCounterStandIn::Frequency() const { return Model.FrequencyNow() * (1 + Ppm * 1e-6); }

bool TSpectrumStandIn::SetHarmonics(std::vector<double> dbcFromSecond) {
  for (double dbc : dbcFromSecond) {
    if (!std::isfinite(dbc)) return false;
  }
  Harmonics = std::move(dbcFromSecond);
  return true;
}

bool TSpectrumStandIn::SetResolution(double hz) {
  if (!std::isfinite(hz) || hz <= 0) return false;
  Resolution = hz;
  return true;
}

bool TSpectrumStandIn::SetFloor(double dbm) {
  if (!std::isfinite(dbm)) return false;
  Floor = dbm;
  return true;
}

double TSpectrumStandIn::LevelAt(double frequency) const {
  const double fundamental = Model.FrequencyNow();
  const double carrier = Model.OutputAt(Port, fundamental);
  double level = Floor;
  const auto take = [&level](double candidate) { level = std::max(level, candidate); };
  if (fundamental > 0) {
    if (std::abs(frequency - fundamental) <= Resolution) take(carrier);
    for (std::size_t i = 0; i < Harmonics.size(); ++i) {
      // Entry 0 is the second harmonic, hence i + 2.
      const double order = static_cast<double>(i + 2);
      if (std::abs(frequency - order * fundamental) <= Resolution) take(carrier + Harmonics[i]);
    }
  }
  for (const TSpur& spur : Model.GetSpurs()) {
    if (std::abs(frequency - spur.Frequency) <= Resolution) take(spur.LevelDbm);
  }
  return level;
}

TComplex TNetworkAnalyserStandIn::Match(int port) const {
  const TRawPortErrors& errors = Model.GetErrors();
  return port == Model.DrivenPort() ? errors.SourceMatch : errors.LoadMatch;
}

double TNetworkAnalyserStandIn::ReturnLoss(int port) const {
  const double magnitude = Match(port).Abs();
  // A magnitude of 0.1 gives 20 dB; zero has no logarithm and reads as 300 dB.
  return magnitude > 0 ? -20 * std::log10(magnitude) : 300;
}
