#pragma once
// Records what a channel's range reports, chained in front of the channel's own listener
// (which still gets every report), and puts the channel's listener back when it goes.

#include <functional>
#include <vector>

#include "engine/ranges/ScanRange.h"

class TChangeRecorder {
 public:
  explicit TChangeRecorder(TScanRange& range) : Range(range), Previous(range.OnChangeFlags) {
    Range.OnChangeFlags = [this](TObject* sender, TRangeChangeFlags flags) {
      Flags.push_back(flags);
      if (Previous) Previous(sender, flags);
    };
  }
  ~TChangeRecorder() { Range.OnChangeFlags = Previous; }
  TChangeRecorder(const TChangeRecorder&) = delete;
  TChangeRecorder& operator=(const TChangeRecorder&) = delete;

  int Reports() const { return static_cast<int>(Flags.size()); }
  // Some report carried one of these bits.
  bool Saw(TRangeChangeFlags bits) const {
    for (TRangeChangeFlags f : Flags)
      if (f & bits) return true;
    return false;
  }
  bool Rebuilt() const { return Saw(RangeChange::Points); }

 private:
  TScanRange& Range;
  std::function<void(TObject*, TRangeChangeFlags)> Previous;
  std::vector<TRangeChangeFlags> Flags;
};
