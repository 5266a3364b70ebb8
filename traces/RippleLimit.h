#pragma once
// The ripple limit of a trace: up to 12 stimulus bands (a file may bring more), each with
// the largest spread its displayed values may have, the extremes the last test found in
// each band, the readout the graph shows for one band, and the points that failed the
// last test. The test itself runs over the trace's points (traces/LimitTest.h).
//
// Band indexes count from 0. A setter given an index outside the table does nothing and
// notifies nothing; a getter returns 0, OFF or an empty text. Every real change of the
// table or of a display setting fires OnChange once; a value equal to the stored one
// (relative 1e-12) changes nothing. The editing of the rows, the failing points and the
// table's keys and file come from TLimitTable (traces/LimitTables.h).

#include <cstdint>
#include <string>

#include "traces/LimitTables.h"

// Other codes stay as stored: they test as ON and have no display name.
enum class TRippleLimitType : std::uint8_t { Off = 0, On = 1 };

// What the graph reads out for the selected band: nothing, the spread (maximum minus
// minimum) or the margin (the spread minus the band's limit). Other codes stay as stored.
enum class TRippleValueDisplay : std::uint8_t { Off = 0, Abs = 1, Mar = 2 };

// One band: what is stored, and the extremes of the last test, which are never saved.
struct TRippleBand {
  TRippleLimitType Type = TRippleLimitType::Off;
  double StimulusBeg = 0;
  double StimulusEnd = 0;
  double Value = 0;
  double BandMin = 0;
  double BandMax = 0;
};

class TRippleLimit : public TLimitTable<TRippleLimit, TRippleBand> {
 public:
  explicit TRippleLimit(TTrace* trace) : TLimitTable(trace) {}

  // The most bands InsertBand makes.
  static constexpr int MaxInsertedBands = 12;

  // --- Table editing.
  // Nothing on a table of 12 or more bands. On an empty table one OFF band of zeros;
  // otherwise a copy of band min(i, count-1) placed right after it.
  void InsertBand(int i) {
    if (Count() < MaxInsertedBands) InsertRow(i);
  }
  void DeleteBand(int i) { DeleteRow(i); }

  // The ripple limit, stored as its magnitude.
  double GetValue(int i) const { return Get(i, &TRippleBand::Value); }
  void SetValue(int i, double x);
  // "OFF", "ON" through the language table; empty for other codes.
  std::string GetTypeText(int i) const;

  // The extremes the last test found in band i (0 for an OFF band). The setters are the
  // test's and notify nothing.
  double GetBandMax(int i) const { return Get(i, &TRippleBand::BandMax); }
  double GetBandMin(int i) const { return Get(i, &TRippleBand::BandMin); }
  void SetBandMax(int i, double x) {
    if (TRippleBand* band = Find(i)) band->BandMax = x;
  }
  void SetBandMin(int i, double x) {
    if (TRippleBand* band = Find(i)) band->BandMin = x;
  }

  // --- Display settings.
  bool GetShowLimit() const { return RLimShow; }
  void SetShowLimit(bool show) { Change(RLimShow, show); }
  int GetShowBand() const { return RLimShowBand; }
  // Clamped to 0..11.
  void SetShowBand(int band);
  TRippleValueDisplay GetShowValue() const { return RLimShowValue; }
  void SetShowValue(TRippleValueDisplay value) { Change(RLimShowValue, value); }
  // "OFF", "ABS" or "MAR"; empty for other codes.
  std::string GetShowValueText() const;
  // The first of "OFF", "ABS", "MAR" that begins the text, ignoring case. Any other text
  // throws ECommandError 220 "Parameter error" and changes nothing.
  void SetShowValueText(const std::string& text);

  // --- Persistence: the table keys with an "RLim" prefix (the band extremes are never
  // written); a ".rlm" file holds them alone under "Ripple Limit Data".
  // The readout kind, band and show flag when not default, then the table.
  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  void LoadFromIni(const TCustomIniFile& ini, const std::string& section);

  static constexpr const char* FileSection = "Ripple Limit Data";
  static constexpr std::uint64_t MaxFileBytes = MaxRippleTableFileBytes;

 private:
  friend TLimitTable;
  static const TLimitTableKeys<TRippleLimit, TRippleBand> TableKeys;

  bool RLimShow = false;
  TRippleValueDisplay RLimShowValue = TRippleValueDisplay::Off;
  int RLimShowBand = 0;
};
