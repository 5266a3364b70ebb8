#pragma once
// The columns of a segment sweep: one entry per segment in sweep order, kept as parallel
// vectors of equal length that never become empty. The table stores what it is given; the
// stimulus range applies the limits and the ordering rules before it writes.
//
// Besides the columns the table keeps the running total of the segment points, so that
// finding the segment of a plan point costs a lookup instead of a walk over every segment.

#include <vector>

#include "core/ChangeStamp.h"

struct TSegmentRow {
  int Points = 2;
  double Start = 0;  // Hz
  double Stop = 0;   // Hz
  double Power = 0;  // dBm
  double IFBW = 0;   // Hz
  double Delay = 0;  // s
};

class TSegmentTable {
 public:
  explicit TSegmentTable(const TSegmentRow& row) { Reset(row); }

  int Count() const { return static_cast<int>(PointsColumn.size()); }
  bool Contains(int i) const { return i >= 0 && i < Count(); }
  int TotalPoints() const { return PointEnds.back(); }
  // Moves at every write of a row or of the rows' list.
  TChangeStamp Stamp() const { return Changes.Now(); }

  // The stored values; 0 for an index outside the table.
  int Points(int i) const { return Contains(i) ? PointsColumn[At(i)] : 0; }
  double Start(int i) const { return Contains(i) ? StartColumn[At(i)] : 0.0; }
  double Stop(int i) const { return Contains(i) ? StopColumn[At(i)] : 0.0; }
  double Power(int i) const { return Contains(i) ? PowerColumn[At(i)] : 0.0; }
  double IFBW(int i) const { return Contains(i) ? IFBWColumn[At(i)] : 0.0; }
  double Delay(int i) const { return Contains(i) ? DelayColumn[At(i)] : 0.0; }
  TSegmentRow Row(int i) const;

  // Each does nothing for an index outside the table.
  void SetPoints(int i, int n);
  void SetStart(int i, double hz);
  void SetStop(int i, double hz);
  void SetPower(int i, double dbm);
  void SetIFBW(int i, double hz);
  void SetDelay(int i, double s);

  // Puts the row at position i (0..Count()), moving the later rows up.
  void Insert(int i, const TSegmentRow& row);
  // Removes row i unless it is the only one.
  void Erase(int i);
  // Leaves exactly this one row.
  void Reset(const TSegmentRow& row);
  // True when the table is exactly this one row, every value compared exactly.
  bool IsOnly(const TSegmentRow& row) const;

  // The segment holding plan point `index` (counted over the segments in order), with the
  // point's place inside it in `offset`; -1 when the index lies past the last segment.
  // Negative indexes belong to the first segment. Reading the points in order costs a
  // constant time per point; any other order a binary search.
  int Locate(int index, int& offset) const;

 private:
  static std::size_t At(int i) { return static_cast<std::size_t>(i); }
  void RecountFrom(int i);

  std::vector<int> PointsColumn;
  std::vector<double> StartColumn;
  std::vector<double> StopColumn;
  std::vector<double> PowerColumn;
  std::vector<double> IFBWColumn;
  std::vector<double> DelayColumn;
  // PointEnds[i]: the points of segments 0..i together.
  std::vector<int> PointEnds;
  // Where the last lookup ended; a hint only (the range lives on one thread).
  mutable int LastFound = 0;
  TChangeCount Changes;
};
