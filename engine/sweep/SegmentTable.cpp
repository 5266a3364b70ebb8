/*
 * Keeps the rows of a segment sweep in parallel columns and answers which row a plan point falls
 * in. A write that changes point counts or the row list goes on to refresh the running totals in
 * PointEnds, which Locate searches; the other setters touch one column only. Every write that
 * takes effect also moves the change stamp, so a holder of an older stamp can tell that the table
 * has changed.
 */
#include "engine/sweep/SegmentTable.h"

#include <algorithm>

TSegmentRow TSegmentTable::Row(int i) const {
  if (!Contains(i)) return TSegmentRow{0, 0, 0, 0, 0, 0};
  return {PointsColumn[At(i)], StartColumn[At(i)], StopColumn[At(i)],
          PowerColumn[At(i)],  IFBWColumn[At(i)],  DelayColumn[At(i)]};
}

void TSegmentTable::SetPoints(int i, int n) {
  if (!Contains(i)) return;
  PointsColumn[At(i)] = n;
  RecountFrom(i);
  Changes.Count();
}

void TSegmentTable::SetStart(int i, double hz) {
  if (!Contains(i)) return;
  StartColumn[At(i)] = hz;
  Changes.Count();
}

void TSegmentTable::SetStop(int i, double hz) {
  if (!Contains(i)) return;
  StopColumn[At(i)] = hz;
  Changes.Count();
}

void TSegmentTable::SetPower(int i, double dbm) {
  if (!Contains(i)) return;
  PowerColumn[At(i)] = dbm;
  Changes.Count();
}

void TSegmentTable::SetIFBW(int i, double hz) {
  if (!Contains(i)) return;
  IFBWColumn[At(i)] = hz;
  Changes.Count();
}

void TSegmentTable::SetDelay(int i, double s) {
  if (!Contains(i)) return;
  DelayColumn[At(i)] = s;
  Changes.Count();
}

void TSegmentTable::Insert(int i, const TSegmentRow& row) {
  // Count() itself is a valid position here and appends, so Contains would be too strict a test.
  if (i < 0 || i > Count()) return;
  const auto at = [i](auto& column) { return column.begin() + i; };
  PointsColumn.insert(at(PointsColumn), row.Points);
  StartColumn.insert(at(StartColumn), row.Start);
  StopColumn.insert(at(StopColumn), row.Stop);
  PowerColumn.insert(at(PowerColumn), row.Power);
  IFBWColumn.insert(at(IFBWColumn), row.IFBW);
  DelayColumn.insert(at(DelayColumn), row.Delay);
  // The 0 only makes room; RecountFrom then rewrites it and the totals after it. With points {5,
  // 3}, inserting 4 at 1 turns the ends {5, 8} into {5, 0, 8} and then {5, 9, 12}.
  PointEnds.insert(at(PointEnds), 0);
  RecountFrom(i);
  Changes.Count();
}

void TSegmentTable::Erase(int i) {
  // The last row stays because TotalPoints reads the back of PointEnds and needs an entry there.
  if (!Contains(i) || Count() == 1) return;
  const auto at = [i](auto& column) { return column.begin() + i; };
  PointsColumn.erase(at(PointsColumn));
  StartColumn.erase(at(StartColumn));
  StopColumn.erase(at(StopColumn));
  PowerColumn.erase(at(PowerColumn));
  IFBWColumn.erase(at(IFBWColumn));
  DelayColumn.erase(at(DelayColumn));
  PointEnds.erase(at(PointEnds));
  // After the last row is erased, i equals Count(), so the recount starts at the new last row
  // instead.
  RecountFrom(std::min(i, Count() - 1));
  Changes.Count();
}

void TSegmentTable::Reset(const TSegmentRow& row) {
  PointsColumn.assign(1, row.Points);
  StartColumn.assign(1, row.Start);
  StopColumn.assign(1, row.Stop);
  PowerColumn.assign(1, row.Power);
  IFBWColumn.assign(1, row.IFBW);
  DelayColumn.assign(1, row.Delay);
  PointEnds.assign(1, row.Points);
  LastFound = 0;
  Changes.Count();
}

bool TSegmentTable::IsOnly(const TSegmentRow& row) const {
  // The defaults are compared exactly on purpose: a table that differs in the last bit is
  // the operator's and must be saved.
  return Count() == 1 && PointsColumn[0] == row.Points && StartColumn[0] == row.Start &&
         StopColumn[0] == row.Stop && PowerColumn[0] == row.Power && IFBWColumn[0] == row.IFBW &&
         DelayColumn[0] == row.Delay;
}

int TSegmentTable::Locate(int index, int& offset) const {
  // The point builder asks point after point: the last segment found, or the one after
  // it, holds the next point nearly always.
  for (int segment = LastFound; segment <= LastFound + 1 && segment < Count(); ++segment) {
    const int begin = segment > 0 ? PointEnds[At(segment - 1)] : 0;
    if (index >= begin && index < PointEnds[At(segment)]) {
      LastFound = segment;
      offset = index - begin;
      return segment;
    }
  }
  // The first end above the index marks the segment. With ends {5, 8}, index 5 gives segment 1 at
  // offset 0, and index 8 finds none. A segment without points repeats the previous end and is
  // passed over.
  const auto end = std::upper_bound(PointEnds.begin(), PointEnds.end(), index);
  if (end == PointEnds.end()) {
    offset = 0;
    return -1;
  }
  const int segment = static_cast<int>(end - PointEnds.begin());
  offset = index - (segment > 0 ? PointEnds[At(segment - 1)] : 0);
  LastFound = segment;
  return segment;
}

void TSegmentTable::RecountFrom(int i) {
  LastFound = 0;
  // Totals before i are taken as correct; only those from i on are rebuilt.
  int total = i > 0 ? PointEnds[At(i - 1)] : 0;
  for (int k = i; k < Count(); ++k) {
    total += PointsColumn[At(k)];
    PointEnds[At(k)] = total;
  }
}
