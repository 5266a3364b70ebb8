/*
 * Computes the level of a simulated source and turns hardware words back into a step and a code.
 * The setters check their numbers before storing them, so a refused call changes nothing. Level
 * combines MaxLevelAt, StepLoss and DacGain, where a step or code out of range acts as the nearest
 * limit.
 */
#include "tests/support/SourceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/power/PowerModule.h"

namespace {

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

bool TSourceModel::SetMaxLevel(double dbm, double slopeDbPerGHz) {
  if (!Finite({dbm, slopeDbPerGHz})) return false;
  MaxLevel = dbm;
  Slope = slopeDbPerGHz;
  return true;
}

bool TSourceModel::SetRipple(double db, double periodHz) {
  if (!Finite({db, periodHz}) || periodHz <= 0) return false;
  RippleDb = db;
  RipplePeriod = periodHz;
  return true;
}

bool TSourceModel::SetDbPerStep(double db) {
  if (!Finite({db})) return false;
  DbPerStep = db;
  return true;
}

bool TSourceModel::SetStepErrors(std::vector<double> errorsDb) {
  if (!std::all_of(errorsDb.begin(), errorsDb.end(), [](double v) { return std::isfinite(v); })) return false;
  StepErrors = std::move(errorsDb);
  return true;
}

bool TSourceModel::SetDacLaw(double q, double r, int offset) {
  if (!Finite({q, r})) return false;
  Q = q;
  R = r;
  Offset = std::clamp(offset, 0, 4095);
  return true;
}

bool TSourceModel::SetMinLevel(double dbm) {
  if (!Finite({dbm})) return false;
  MinLevel = dbm;
  return true;
}

double TSourceModel::MaxLevelAt(double frequency) const {
  const double ripple =
      RippleDb == 0 ? 0 : RippleDb * std::sin(2 * std::numbers::pi * frequency / RipplePeriod);
  return MaxLevel + Slope * frequency / 1e9 + ripple;
}

double TSourceModel::StepLoss(int step) const {
  const int s = std::clamp(step, 0, StepLimit);
  const double error = static_cast<std::size_t>(s) < StepErrors.size() ? StepErrors[static_cast<std::size_t>(s)] : 0;
  return s * DbPerStep + error;
}

double TSourceModel::DacGain(int code) const {
  // At code == Offset the gain is 0 dB. With Q = 0, R = -0.0002 and Offset = 0, code 2500 gives
  // factor 0.5, about -6 dB.
  const double x = std::clamp(code, 0, 4095) - Offset;
  const double factor = 1 + Q * x * x + R * x;
  // A factor at or below zero means no output: the floor takes over.
  return factor > 0 ? 20 * std::log10(factor) : -1e9;
}

double TSourceModel::Level(double frequency, int step, int code) const {
  const double level = MaxLevelAt(frequency) - StepLoss(step) + DacGain(code);
  // Finite settings can still overflow, and the frequency is not checked, so a result that is not
  // finite also becomes the floor.
  return std::isfinite(level) ? std::max(level, MinLevel) : MinLevel;
}

int TSourceModel::DecodeStep(int type, std::uint16_t word, int stepCount) {
  int best = 0;
  int bestDistance = 1 << 17;
  for (int step = 0; step <= std::clamp(stepCount, 0, StepLimit); ++step) {
    const int distance = std::abs(static_cast<int>(TPowerModule::MakeAttenuatorWord(type, step)) - word);
    // The strict comparison keeps the lowest step when two words are equally near.
    if (distance < bestDistance) {
      best = step;
      bestDistance = distance;
    }
  }
  return best;
}

// The code is stored inverted: 0xFFFF gives 0 and 0xF000 gives 4095. The mask drops the upper bits
// that ~ sets after promotion to int, and smaller words clamp to 4095.
int TSourceModel::DecodeDac(std::uint16_t word) { return std::clamp(static_cast<int>(~word & 0xFFFF), 0, 4095); }
