/*
 * Each function turns a value and a signed step count into a proposal and touches no instrument
 * state; the plain steps leave limiting to their callers, the rest limit the result themselves.
 */
#include "ui/model/keys/StepRules.h"

#include <algorithm>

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
  // The sum is rounded before it is limited: 2.5 with rate 1 is 3.5 and becomes 4. std::clamp
  // needs low <= high, so callers must not pass crossed limits.
  return std::clamp(SaturatingRound<int>(value + rate), low, high);
}

namespace {
// Never undefined for crossed limits: the low one wins.
double Within(double value, double low, double high) { return std::max(low, std::min(value, high)); }
}  // namespace

double TimeLimitStep(double value, int rate, double low, double high) {
  IncrementBySpanStep(value, rate, high - low);
  // Rounding can move a limit outward: a high of 1.234567 becomes 1.2346, so the setter still has
  // the last word.
  return Within(value, RoundToDigits(5, low), RoundToDigits(5, high));
}

double TimeSpanStep(double value, int rate, double low, double high) {
  IncrementBySpanStep(value, rate, high - low);
  return Within(value, 0.0, RoundToDigits(5, high - low));
}

double ClampedRateStep(double value, int rate, double low, double high) {
  return Within(value + rate, low, high);
}

double ClampedKindStep(double value, int rate, int kind, double low, double high) {
  IncrementValue(value, rate, kind, false);
  return Within(value, low, high);
}
