#pragma once
// How the value keys' steps move a proposed value, as pure functions. `rate` is the signed
// step count of the editor: +-1 for the arrow keys and the spin button, +-10 for the page
// keys and a held spin button. A step only proposes; the setter it goes to clamps.

#include <algorithm>

// The next value of the preferred-number series, up when rate > 0, else down: the size
// of the rate does not matter, so every step is one series step.
double SeriesStep(double value, int rate, int series);

// One `division` up when rate >= 0, one down when rate < 0, whatever the size of rate.
double DivisionStep(double value, double division, int rate);

// value + factor x rate.
double RateStep(double value, int rate, double factor = 1);

// The numeric keys' own spin step for a kind (0 linear, 1 logarithmic, 2 segment,
// 3 power, 4 time), its smallest step doubled when asked.
double KindStep(double value, int rate, int kind, bool doubleMinStep);

// A committed value as the integer a setter takes: truncated toward zero, saturating at
// the limits of int, NaN as 0.
int TruncatedValue(double value);

inline double ClampedStep(double value, double low, double high) { return std::clamp(value, low, high); }

// value + rate rounded to an integer (halves away from zero, saturating at the limits of
// int), then limited to low..high.
double RoundedRateStep(double value, int rate, int low, int high);
// A time-domain start, stop or center: the span step of the time limits [low, high], then
// within those limits each rounded to 5 significant digits.
double TimeLimitStep(double value, int rate, double low, double high);

// A time-domain span: the same step, then within [0, the limits' span rounded to 5
// significant digits].
double TimeSpanStep(double value, int rate, double low, double high);

// value + rate within [low, high].
double ClampedRateStep(double value, int rate, double low, double high);

// The shared step of a kind (IncrementValue's kinds) within [low, high].
double ClampedKindStep(double value, int rate, int kind, double low, double high);
