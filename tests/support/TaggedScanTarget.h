#pragma once
// A scan target whose source DDS words carry a generation and the point's index: every
// stored reading must answer a request of the current generation, never one of a batch
// abandoned by a change. The readings' A holds the DDS word the request carried, as the
// fake instruments' responders put it. `Base` is a plain scan target with its points.

#include <cstddef>
#include <cstdint>

#include "core/Types.h"

template <class Base>
class TGenerationTagged : public Base {
 public:
  using Base::Base;

  void Retag(int generation) {
    Generation = generation;
    for (std::size_t p = 0; p < this->Points.size(); ++p) {
      this->Points[p].Synth.Source.DdsWord = static_cast<std::uint64_t>(100000 * generation) + p;
    }
  }
  void StoreMeasuredPoint(int, int i, const TComplex& a, const TComplex&, const TComplex&) override {
    ++Stored;
    if (a.Re != static_cast<double>(this->Points.at(static_cast<std::size_t>(i)).Synth.Source.DdsWord)) ++Stale;
  }
  void CountAveragedSweep() override { ++Sweeps; }

  int Generation = 0;
  int Stored = 0;
  int Stale = 0;
  int Sweeps = 0;

 protected:
  ~TGenerationTagged() override = default;
};
