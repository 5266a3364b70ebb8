#pragma once
// The limit line of a trace: a table of straight segments in the plane of X value and
// displayed value, each tested as a lower or an upper bound, and the points that failed the
// last test. The test itself runs over the trace's points (traces/LimitTest.h).
//
// Segment indexes count from 0. A setter given an index outside the table does nothing and
// notifies nothing; a getter returns 0, OFF or an empty text. Every real change of the
// table, the offsets or the show flag fires OnChange once; a value equal to the stored one
// (relative 1e-12) changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/FObject.h"
#include "traces/LimitTables.h"

class TCustomIniFile;
class TTrace;

// Other codes stay as stored: they test as MIN and have no display name.
enum class TLimitType : std::uint8_t { Off = 0, Min = 1, Max = 2 };

class TLimitLine : public TObject {
 public:
  explicit TLimitLine(TTrace* trace) : Trace(trace) {}

  TTrace* Trace;  // the owner, not owned
  // Installed by the trace; fired after every change of the table, offsets or show flag.
  std::function<void(TObject* Sender)> OnChange;

  // --- Table editing.
  int Count() const { return static_cast<int>(Types.size()); }
  bool IsEmpty() const { return Types.empty(); }
  // Empties the table and notifies; the failing points and the result stay until the next
  // test.
  void Clear();
  // On an empty table one OFF segment of zeros; otherwise a copy of segment min(i, count-1)
  // placed right after it.
  void InsertSegment(int i);
  void DeleteSegment(int i);

  TLimitType GetType(int i) const;
  void SetType(int i, TLimitType type);
  // Stimulus values are stored rounded to 6 significant digits, and a segment's begin never
  // lies above its end: a begin set above the end moves the end along, and the other way.
  double GetStimulusBeg(int i) const;
  double GetStimulusEnd(int i) const;
  void SetStimulusBeg(int i, double x);
  void SetStimulusEnd(int i, double x);
  double GetResponseBeg(int i) const;
  double GetResponseEnd(int i) const;
  void SetResponseBeg(int i, double x);
  void SetResponseEnd(int i, double x);
  // "OFF", "MIN", "MAX" through the language table; empty for other codes.
  std::string GetTypeText(int i) const;

  // --- Offsets and display. The test and the graph use the values with offsets.
  double GetStimulusOffset() const { return StimulusOffset; }
  double GetResponseOffset() const { return ResponseOffset; }
  void SetStimulusOffset(double x);
  void SetResponseOffset(double x);
  double GetStimulusBegOfs(int i) const;
  double GetStimulusEndOfs(int i) const;
  double GetResponseBegOfs(int i) const;
  double GetResponseEndOfs(int i) const;
  bool GetShowLimit() const { return ShowLimit; }
  void SetShowLimit(bool show);

  // --- The result of the last test.
  void ClearFailPoints() { FailPoints.Clear(); }
  void AddFailPoint(int pointIndex) { FailPoints.Add(pointIndex); }
  // The result := some point failed; beeps when that turns a pass into a failure. No
  // change notification.
  void UpdateFail() { FailPoints.Update(); }
  // Element i of the failing-point list, -1 outside it.
  int GetFailPoint(int i) const { return FailPoints.Get(i); }
  int GetFailPointCount() const { return FailPoints.Count(); }
  const std::vector<int>& GetFailPoints() const { return FailPoints.List(); }
  bool GetFail() const { return FailPoints.Fail(); }

  // --- Persistence. The table keys go into `section` as they are stored (no offsets);
  // an empty table writes nothing.
  void SaveTable(TCustomIniFile& ini, const std::string& section) const;
  void LoadTable(const TCustomIniFile& ini, const std::string& section);
  // The show flag and the offsets when not default, then the table.
  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  void LoadFromIni(const TCustomIniFile& ini, const std::string& section);
  // A ".lim" file: the table alone under "Limit Line Data". The file is replaced whole;
  // an empty table leaves no file. Throws EFileError when the file cannot be written, and
  // the older file stays as it was.
  void SaveToFile(const std::string& path) const;
  // A missing file, section or count loads as an empty table. Throws EFileError when the
  // file exists but cannot be read.
  void LoadFromFile(const std::string& path);

  static constexpr const char* FileSection = "Limit Line Data";

 private:
  bool Contains(int i) const { return i >= 0 && i < Count(); }
  void Changed();
  // Sets the table to n rows, new rows OFF with zeros; true when the count changed.
  bool Resize(int n);

  std::vector<TLimitType> Types;
  std::vector<double> StimulusBeg;
  std::vector<double> StimulusEnd;
  std::vector<double> ResponseBeg;
  std::vector<double> ResponseEnd;
  TFailPointList FailPoints;
  bool ShowLimit = false;
  double StimulusOffset = 0;
  double ResponseOffset = 0;
};
