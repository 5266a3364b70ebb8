#pragma once
// The kinds of sweep a channel runs and the bits a sweep-plan change notification carries.

#include <cstdint>

// Stored as a byte in state files; values above Power may arrive from a damaged file and
// are refused by the range's setter.
enum class TSweepType : std::uint8_t {
  Linear = 0,
  Log = 1,
  Segment = 2,
  Power = 3,
};

// A bit set: what a change of the plan or of the range's settings touched.
using TRangeChangeFlags = std::uint8_t;

namespace RangeChange {
// A setting changed that needs no rebuild of the points.
inline constexpr TRangeChangeFlags Setting = 1;
// The averaging settings changed.
inline constexpr TRangeChangeFlags Averaging = 2;
// The measure mask changed.
inline constexpr TRangeChangeFlags MeasureMask = 4;
// The point list was rebuilt.
inline constexpr TRangeChangeFlags Points = 8;
// The point powers were recomputed.
inline constexpr TRangeChangeFlags Powers = 16;
// The point IF bandwidths or delays were recomputed.
inline constexpr TRangeChangeFlags IFBWDelays = 32;
// A frequency-offset auto-adjustment starts; never held back by an update bracket.
inline constexpr TRangeChangeFlags AdjustStart = 64;
// The auto-adjustment finished; never held back by an update bracket.
inline constexpr TRangeChangeFlags AdjustDone = 128;
// The bits after which the sweep time is estimated again.
inline constexpr TRangeChangeFlags Recomputed = Points | Powers | IFBWDelays;
// The bits delivered at once even inside an update bracket.
inline constexpr TRangeChangeFlags Immediate = AdjustStart | AdjustDone;
}  // namespace RangeChange

// The bits of a stimulus range's PendingRebuilds: what an open update bracket still has to
// rebuild when it closes.
namespace PendingRebuild {
inline constexpr unsigned char Points = 1;
inline constexpr unsigned char Powers = 2;
inline constexpr unsigned char IFBWs = 4;
inline constexpr unsigned char Delays = 8;
}  // namespace PendingRebuild
