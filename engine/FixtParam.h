#pragma once
// A two-port fixture network given at a list of frequencies. A scan range keeps one for
// the de-embedding and one for the embedding of each port.

#include "core/Types.h"

class TFixtParam {
 public:
  // Always of one length; frequencies in Hz. An empty network has no frequency.
  TDoubles Frequencies;
  TComplexes S11;
  TComplexes S21;
  TComplexes S12;
  TComplexes S22;
};
