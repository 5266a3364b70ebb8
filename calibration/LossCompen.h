#pragma once
// A loss-compensation table of one port: frequency points with a loss in dB at each, in
// the order the operator entered them (not sorted; equal frequencies allowed). It is
// edited, saved with the channel state, exchanged as ".lct" files and switched on and off;
// the switch itself is never stored.

#include <functional>
#include <string>

#include "core/ChangeStamp.h"
#include "core/FObject.h"
#include "core/Types.h"

class TCustomIniFile;

class TLossCompen : public TObject {
 public:
  // The section of a ".lct" file. Spelt as the instrument's own files spell it, so that
  // tables interchange with them.
  static constexpr const char* FileSection = "Loss Compenation";
  // A stored point count beyond this is damage, read as no count at all; a table never
  // holds more.
  static constexpr int MaxStoredCount = 100000;
  // What the operator is told when a full table is asked for one more point.
  static std::string FullText();

  TLossCompen() = default;

  bool Enabled = false;
  // Installed by the owning calibration data; fired with the table as Sender after
  // every edit.
  std::function<void(TObject* Sender)> OnChange;

  // The points: parallel vectors, always of the same length, written only by this class.
  const TDoubles& Frequencies() const { return FFrequency; }  // Hz
  const TDoubles& Losses() const { return FLoss; }            // dB
  int Count() const { return static_cast<int>(FFrequency.size()); }
  bool IsEmpty() const { return FFrequency.empty(); }
  // Moves at every change of the points: a reader that kept it knows whether anything was
  // written since.
  TChangeStamp Stamp() const { return Changes.Now(); }

  // Empties the table without an event.
  void Clear();
  // Empties the table and fires OnChange.
  void ClearTable();

  // 0 outside the table.
  double GetFrequency(int i) const;
  double GetLoss(int i) const;

  // Clamped to the instrument's frequency range and rounded to 6 significant digits.
  // Each setter fires only when the value changes (relative 1e-12); an index outside the
  // table or a value that is not finite is ignored.
  void SetFrequency(int i, double hz);
  void SetLoss(int i, double db);
  void SetEnabled(bool enabled);

  // On an empty table the first point: the instrument's minimum frequency, 0 dB.
  // Otherwise a copy of point i's frequency with 0 dB inserted after point i, i being
  // clamped to the table. Fires, and true. A table of MaxStoredCount points takes no more
  // (false, nothing fired): every table held saves to a file and a state that load back.
  bool InsertPoint(int i);
  // Removes point i and fires; outside the table nothing.
  void DeletePoint(int i);
  // The whole table at once, each value stored as its setter would store it, and one
  // event; lists of different lengths or beyond MaxStoredCount points change nothing.
  void Assign(TDoubles hz, TDoubles db);

  // Count, then Frequency[i] and Loss[i] of every point; an empty table writes nothing.
  void SaveTable(TCustomIniFile* ini, const std::string& section) const;
  // A different count resizes the table once (one event); then every point goes through
  // the setters with its current value as default, each change firing. A missing count,
  // or one outside 0..MaxStoredCount, empties the table.
  void LoadTable(const TCustomIniFile* ini, const std::string& section);
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const { SaveTable(ini, section); }
  void LoadFromIni(const TCustomIniFile* ini, const std::string& section) { LoadTable(ini, section); }

  // Replaces the ".lct" file through the safe save; an empty table removes it. Throws
  // EFileError and keeps the old file when it cannot be written.
  void SaveToFile(const std::string& path) const;
  // A missing file gives an empty table; a file that exists but cannot be read throws
  // EFileError and leaves the table as it was.
  void LoadFromFile(const std::string& path);
  // A file asked for by name (a client's load, the operator's) is taken only whole: one
  // that is not there, holds no table section, ends inside a line (LoadNamedFile), or
  // whose count is missing, lies outside 0..MaxStoredCount or names points it does not
  // hold (a file cut short) is refused, and the table stays as it was.
  void LoadFromNamedFile(const std::string& path);

 private:
  bool IsPoint(int i) const { return i >= 0 && i < Count(); }
  // LoadTable; with `whole`, the path of a file asked for by name, which is read only
  // whole or refused with nothing changed.
  void ReadTable(const TCustomIniFile& ini, const std::string& section, const std::string* whole);
  void Changed();
  TDoubles FFrequency;
  TDoubles FLoss;
  TChangeCount Changes;
};
