#pragma once
// The limit test and the ripple test of a trace, over what they read of it: the X value
// and the displayed value of each point of the channel's sweep. The trace runs them after
// each batch of formatted points, at the end of a sweep that processes the whole vector,
// when a test is switched on and when its table changes.

#include <cstdint>

class TLimitLine;
class TRippleLimit;
enum class TLimitType : std::uint8_t;

// What the tests read of a trace.
class ILimitTestSource {
 public:
  virtual ~ILimitTestSource() = default;
  // The points of the channel's sweep.
  virtual int GetPointCount() const = 0;
  // The X value of point i, in the unit of the trace's X axis.
  virtual double GetPointStimulus(int i) const = 0;
  // The first value of point i's readout pair in the trace's current format.
  virtual double GetPointValue(int i) const = 0;
  // The first point whose X value is at least x: 0 at or below the axis start, the point
  // count above the axis stop.
  virtual int FindPointIndex(double x) const = 0;
};

// The points [First, Stop) that a segment or band from `begin` to `end` (offsets applied)
// covers: from FindPointIndex(begin) up to, not including, FindPointIndex(end), each
// clamped to the sweep, so a segment never reaches past its end point; but the sweep's
// last point, which no index lies beyond, belongs to every span of positive width whose
// closed range holds it. The tests and the limit report all take their points from here.
struct TCoveredPoints {
  int First = 0;
  int Stop = 0;
};
TCoveredPoints CoveredPoints(const ILimitTestSource& trace, double begin, double end);

// The line of segment s at X value x, offsets applied, interpolated in extended precision
// so that a point lying on the line reads as on it.
double LimitAt(const TLimitLine& line, int s, double x);

// A value passes a MAX segment at or below the line and any other at or above it; a value
// or a line that is not a number never passes.
bool PassesLimit(TLimitType type, double value, double limit);

// Every segment that is not OFF tests the points whose X lies in [begin, end) with the
// offsets applied, and the sweep's last point when [begin, end] holds it and begin < end.
// A point fails a MIN segment below the line, a MAX segment above it, and any segment
// when its value or the line is not a number; it is listed once for each segment it
// fails. Then the line's result is updated (with the warning beep on a new failure).
void RunLimitTest(TLimitLine& line, const ILimitTestSource& trace);

// Every band that is not OFF takes the points whose X lies in [begin, end), and the last
// point when [begin, end] holds it and begin < end. Its extremes are stored; when their
// spread exceeds the band's limit, or a value is not a number, the band fails and the
// points outside the window of the limit's width centred between the extremes are listed.
// OFF bands report 0 as both extremes. Then the result is updated as for the limit line.
void RunRippleTest(TRippleLimit& ripple, const ILimitTestSource& trace);
