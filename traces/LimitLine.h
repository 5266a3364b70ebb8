#pragma once
// The limit line of a trace: a table of straight segments in the plane of X value and
// displayed value, each tested as a lower or an upper bound, and the points that failed the
// last test. The test itself runs over the trace's points (traces/LimitTest.h).
//
// Segment indexes count from 0. A setter given an index outside the table does nothing and
// notifies nothing; a getter returns 0, OFF or an empty text. Every real change of the
// table, the offsets or the show flag fires OnChange once; a value equal to the stored one
// (relative 1e-12) changes nothing. The editing of the rows, the failing points and the
// table's keys and file come from TLimitTable (traces/LimitTables.h).

#include <cstdint>
#include <string>

#include "traces/LimitTables.h"

// Other codes stay as stored: they test as MIN and have no display name.
enum class TLimitType : std::uint8_t { Off = 0, Min = 1, Max = 2 };

// One segment as stored, without the offsets.
struct TLimitSegment {
  TLimitType Type = TLimitType::Off;
  double StimulusBeg = 0;
  double StimulusEnd = 0;
  double ResponseBeg = 0;
  double ResponseEnd = 0;
};

class TLimitLine : public TLimitTable<TLimitLine, TLimitSegment> {
 public:
  explicit TLimitLine(TTrace* trace) : TLimitTable(trace) {}

  // --- Table editing.
  // On an empty table one OFF segment of zeros; otherwise a copy of segment min(i, count-1)
  // placed right after it.
  void InsertSegment(int i) { InsertRow(i); }
  void DeleteSegment(int i) { DeleteRow(i); }

  double GetResponseBeg(int i) const { return Get(i, &TLimitSegment::ResponseBeg); }
  double GetResponseEnd(int i) const { return Get(i, &TLimitSegment::ResponseEnd); }
  void SetResponseBeg(int i, double x);
  void SetResponseEnd(int i, double x);
  // "OFF", "MIN", "MAX" through the language table; empty for other codes.
  std::string GetTypeText(int i) const;

  // --- Offsets and display. The test and the graph use the values with offsets.
  double GetStimulusOffset() const { return StimulusOffset; }
  double GetResponseOffset() const { return ResponseOffset; }
  void SetStimulusOffset(double x) { ChangeValue(StimulusOffset, x); }
  void SetResponseOffset(double x) { ChangeValue(ResponseOffset, x); }
  double GetStimulusBegOfs(int i) const { return GetStimulusBeg(i) + StimulusOffset; }
  double GetStimulusEndOfs(int i) const { return GetStimulusEnd(i) + StimulusOffset; }
  double GetResponseBegOfs(int i) const { return GetResponseBeg(i) + ResponseOffset; }
  double GetResponseEndOfs(int i) const { return GetResponseEnd(i) + ResponseOffset; }
  bool GetShowLimit() const { return ShowLimit; }
  void SetShowLimit(bool show) { Change(ShowLimit, show); }

  // --- Persistence: the table keys with a "Limit" prefix (no offsets); a ".lim" file
  // holds them alone under "Limit Line Data".
  // The show flag and the offsets when not default, then the table.
  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  void LoadFromIni(const TCustomIniFile& ini, const std::string& section);

  static constexpr const char* FileSection = "Limit Line Data";
  static constexpr std::uint64_t MaxFileBytes = MaxLimitTableFileBytes;

 private:
  friend TLimitTable;
  static const TLimitTableKeys<TLimitLine, TLimitSegment> TableKeys;

  bool ShowLimit = false;
  double StimulusOffset = 0;
  double ResponseOffset = 0;
};
