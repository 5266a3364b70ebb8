#pragma once
// What the demo instrument reads of the sweep from the USB writer thread: per item and
// point the settings, published whole at every rebuild, and the item being swept. The
// scheduler publishes; the state is shared, so a look-up that outlives the scheduler reads
// the last published sweep.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DemoSetup.h"

class TEmulationState {
 public:
  struct TPoint {
    double Frequency;
    double Delay;
    double IFBW;
  };
  using TTable = std::vector<std::vector<TPoint>>;

  void Publish(std::shared_ptr<const TTable> table);
  void SetCurrentItem(unsigned index) { Current = index; }
  bool Lookup(std::uint16_t code, TEmulationPoint& point) const;

 private:
  mutable std::mutex Lock;
  std::shared_ptr<const TTable> Table;
  std::atomic<unsigned> Current{0};
};

// A look-up for the demo instrument that keeps `state` alive for as long as it is kept.
TEmulationPointLookup MakeEmulationLookup(std::shared_ptr<const TEmulationState> state);
