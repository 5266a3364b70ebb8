#pragma once
// The ripple limit of a trace: up to 12 stimulus bands (a file may bring more), each with
// the largest spread its displayed values may have, the extremes the last test found in
// each band, the readout the graph shows for one band, and the points that failed the
// last test. The test itself runs over the trace's points (traces/LimitTest.h).
//
// Band indexes count from 0. A setter given an index outside the table does nothing and
// notifies nothing; a getter returns 0, OFF or an empty text. Every real change of the
// table or of a display setting fires OnChange once; a value equal to the stored one
// (relative 1e-12) changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/FObject.h"
#include "traces/LimitTables.h"

class TCustomIniFile;
class TTrace;

// Other codes stay as stored: they test as ON and have no display name.
enum class TRippleLimitType : std::uint8_t { Off = 0, On = 1 };

// What the graph reads out for the selected band: nothing, the spread (maximum minus
// minimum) or the margin (the spread minus the band's limit). Other codes stay as stored.
enum class TRippleValueDisplay : std::uint8_t { Off = 0, Abs = 1, Mar = 2 };

class TRippleLimit : public TObject {
 public:
  explicit TRippleLimit(TTrace* trace) : Trace(trace) {}

  // The most bands InsertBand makes.
  static constexpr int MaxInsertedBands = 12;

  TTrace* Trace;  // the owner, not owned
  // Installed by the trace; fired after every change of the table or a display setting.
  std::function<void(TObject* Sender)> OnChange;

  // --- Table editing.
  int Count() const { return static_cast<int>(Types.size()); }
  bool IsEmpty() const { return Types.empty(); }
  // Empties the table and notifies; the failing points and the result stay until the next
  // test.
  void Clear();
  // Nothing on a table of 12 or more bands. On an empty table one OFF band of zeros;
  // otherwise a copy of band min(i, count-1) placed right after it.
  void InsertBand(int i);
  void DeleteBand(int i);

  TRippleLimitType GetType(int i) const;
  void SetType(int i, TRippleLimitType type);
  // Stored rounded to 6 significant digits; a band's begin never lies above its end.
  double GetStimulusBeg(int i) const;
  double GetStimulusEnd(int i) const;
  void SetStimulusBeg(int i, double x);
  void SetStimulusEnd(int i, double x);
  // The ripple limit, stored as its magnitude.
  double GetValue(int i) const;
  void SetValue(int i, double x);
  // "OFF", "ON" through the language table; empty for other codes.
  std::string GetTypeText(int i) const;

  // The extremes the last test found in band i (0 for an OFF band). The setters are the
  // test's and notify nothing.
  double GetBandMax(int i) const;
  double GetBandMin(int i) const;
  void SetBandMax(int i, double x);
  void SetBandMin(int i, double x);

  // --- Display settings.
  bool GetShowLimit() const { return RLimShow; }
  void SetShowLimit(bool show);
  int GetShowBand() const { return RLimShowBand; }
  // Clamped to 0..11.
  void SetShowBand(int band);
  TRippleValueDisplay GetShowValue() const { return RLimShowValue; }
  void SetShowValue(TRippleValueDisplay value);
  // "OFF", "ABS" or "MAR"; empty for other codes.
  std::string GetShowValueText() const;
  // The first of "OFF", "ABS", "MAR" that begins the text, ignoring case. Any other text
  // throws ECommandError 220 "Parameter error" and changes nothing.
  void SetShowValueText(const std::string& text);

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

  // --- Persistence. The band extremes are never written; an empty table writes nothing.
  void SaveTable(TCustomIniFile& ini, const std::string& section) const;
  void LoadTable(const TCustomIniFile& ini, const std::string& section);
  // The readout kind, band and show flag when not default, then the table.
  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  void LoadFromIni(const TCustomIniFile& ini, const std::string& section);
  // A ".rlm" file: the table alone under "Ripple Limit Data". The file is replaced whole;
  // an empty table leaves no file. Throws EFileError when the file cannot be written, and
  // the older file stays as it was.
  void SaveToFile(const std::string& path) const;
  // A missing file, section or count loads as an empty table. Throws EFileError when the
  // file exists but cannot be read.
  void LoadFromFile(const std::string& path);

  static constexpr const char* FileSection = "Ripple Limit Data";

 private:
  bool Contains(int i) const { return i >= 0 && i < Count(); }
  void Changed();
  // Sets the table to n bands, new bands OFF with zeros; true when the count changed.
  bool Resize(int n);

  std::vector<TRippleLimitType> Types;
  std::vector<double> StimulusBeg;
  std::vector<double> StimulusEnd;
  std::vector<double> Values;
  std::vector<double> BandMin;
  std::vector<double> BandMax;
  TFailPointList FailPoints;
  bool RLimShow = false;
  TRippleValueDisplay RLimShowValue = TRippleValueDisplay::Off;
  int RLimShowBand = 0;
};
