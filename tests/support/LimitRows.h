#pragma once
// Rows appended at the end of a limit line's or a ripple limit's table with every column
// set, as the suites and the seed writer build their tables.

#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

// The new segment's index.
inline int AppendLimitSegment(TLimitLine& line, TLimitType type, double stimulusBeg, double stimulusEnd,
                              double responseBeg, double responseEnd) {
  line.InsertSegment(line.Count());
  const int i = line.Count() - 1;
  line.SetType(i, type);
  line.SetStimulusBeg(i, stimulusBeg);
  line.SetStimulusEnd(i, stimulusEnd);
  line.SetResponseBeg(i, responseBeg);
  line.SetResponseEnd(i, responseEnd);
  return i;
}

// The new band's index.
inline int AppendRippleBand(TRippleLimit& ripple, TRippleLimitType type, double stimulusBeg, double stimulusEnd,
                            double value) {
  ripple.InsertBand(ripple.Count());
  const int i = ripple.Count() - 1;
  ripple.SetType(i, type);
  ripple.SetStimulusBeg(i, stimulusBeg);
  ripple.SetStimulusEnd(i, stimulusEnd);
  ripple.SetValue(i, value);
  return i;
}
