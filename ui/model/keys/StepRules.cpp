#include "ui/model/keys/StepRules.h"

#include "core/NumberText.h"
#include "core/Types.h"

double SeriesStep(double value, int rate, int series) { return NextSeriesValue(rate > 0, series, value); }

double DivisionStep(double value, double division, int rate) { return rate >= 0 ? value + division : value - division; }

double RateStep(double value, int rate, double factor) { return value + factor * rate; }

double KindStep(double value, int rate, int kind, bool doubleMinStep) {
  IncrementValue(value, rate, kind, doubleMinStep);
  return value;
}

int TruncatedValue(double value) { return SaturatingCast<int>(value); }

double RoundedRateStep(double value, int rate, int low, int high) {
  return std::clamp(SaturatingRound<int>(value + rate), low, high);
}
