#pragma once
// A calibration kit: its standards in list order, which standard serves as open, short
// and load on each port and as the thru, and the modelled S-parameters of those
// standards at any frequency for the calibrator.
//
// After every change of the standards or the assignments each of the seven slots names
// a standard of the slot's kind, or -1 when the kit holds none of that kind. Slots keep
// their numbers when standards before them are deleted; a number that then names another
// kind falls to the first standard of the slot's kind.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calibration/CalStd.h"
#include "core/FObject.h"
#include "core/Types.h"

class TCustomIniFile;

// The section of the standard at a 0-based index in a kit file: "STD0" and the 1-based
// number below index 10 (STD01..STD09, then STD010), "STD" and the number from there on.
std::string StdSectionName(int index);

class TCalKit : public TFContainer {
 public:
  explicit TCalKit(TObject* owner);

  // Standards read back from a file: at most this many, by section name.
  static constexpr int MaxFileStds = 11;

  // Read freely; change through the operations below.
  std::string Label;
  int Open[2] = {-1, -1};   // per port, 0-based index of the standard, -1 none
  int Short[2] = {-1, -1};
  int Load[2] = {-1, -1};
  int Thru = -1;
  // Installed by the kit store; fired after every change of the kit.
  std::function<void(TObject* Sender)> OnChange;
  // Set by every load from a file and every edit; cleared only by a factory restore.
  bool Modified = false;
  // The standard the keys and remote commands edit. Not corrected when the kit shrinks:
  // the operations on it do nothing while it lies outside the list.
  int SelectedStd = 0;
  // Counts the loads (a file, a factory restore): each replaces every standard and the
  // label, so an edit opened on the kit before it has nothing left to write into, even
  // where a new standard lands at the address of the one it replaced.
  std::uint64_t Loads = 0;

  int GetStdCount() const { return Count(); }
  // The standard at a 0-based index, or null outside the list.
  TCalStd* GetStd(int index) const;

  // Reads a kit file: standards replaced, slots read and repaired, Modified set, OnChange
  // fired once. A missing file reads as an empty one; a file that exists but cannot be
  // read throws EFileError and leaves the kit as it was.
  void LoadFromFile(const std::string& path);
  // A file asked for by name (a client's load, the operator's) is taken only whole: one
  // that is not there, holds no kit section (LoadNamedFile), or was cut short (an
  // assignment naming a standard whose section it does not hold, a standard's section that
  // is its header alone, or neither a standard nor all seven assignments) is refused, and
  // the kit stays as it was.
  void LoadFromNamedFile(const std::string& path);
  // Replaces the file whole through the safe save; throws EFileError, the old file kept.
  void SaveToFile(const std::string& path) const;
  // The same on an ini store in the kit file's layout.
  void LoadFromIni(const TCustomIniFile* ini);
  void SaveToIni(TCustomIniFile* ini) const;

  // Everything of the kit a change can touch, value for value: what a change that could
  // not be kept is undone to. Equal when the kit file would hold the same (the selection
  // and the modified flag aside).
  struct TStdValues {
    std::string Label;
    int No = 0;
    TStdType StdType = stUndefined;
    double C0 = 0, C1 = 0, C2 = 0, C3 = 0, L0 = 0, L1 = 0, L2 = 0, L3 = 0;
    double OffsetDelay = 0, OffsetZ0 = 0, OffsetLoss = 0, ArbImpedance = 0;
    bool PolynomialModel = true;
    bool operator==(const TStdValues&) const = default;
  };
  struct TState {
    std::string Label;
    int Open[2] = {-1, -1};
    int Short[2] = {-1, -1};
    int Load[2] = {-1, -1};
    int Thru = -1;
    std::vector<TStdValues> Stds;
    bool Modified = false;
    int SelectedStd = 0;
    bool SameContent(const TState& other) const;
  };
  TState Snapshot() const;
  // Back to `state` without an event; standards there already keep their objects.
  void Restore(const TState& state);

  // Appends a new standard numbered by the new count; the first standard of a kit that
  // was never modified renames the kit "User".
  TCalStd* AddStd();
  // Destroys the selected standard (later ones move down, the slots keep their numbers)
  // and selects the first. Nothing while the selection lies outside the list.
  void DeleteSelectedStd();
  // Outside 0..count - 1 throws ECommandError 222 and changes nothing.
  void SetSelectedStd(int index);
  // Where the selected standard serves by its kind: 0 both ports, 1 port 1, 2 port 2,
  // 3 neither (also for an undefined standard or a selection outside the list).
  std::uint8_t GetSelectedStdPorts() const;
  // Makes the selected standard serve its kind on ports 0 (both), 1 or 2; a thru takes
  // the one thru slot. Nothing while the selection lies outside the list.
  void AssignSelectedStd(std::uint8_t ports);
  void SetLabel(const std::string& text);

  // Slot queries; ports are 0 and 1 (any other port has no standard).
  int GetOpenIndex(int port) const;
  int GetShortIndex(int port) const;
  int GetLoadIndex(int port) const;
  int GetThruIndex() const { return Thru; }
  TCalStd* GetOpenStd(int port) const { return GetStd(GetOpenIndex(port)); }
  TCalStd* GetShortStd(int port) const { return GetStd(GetShortIndex(port)); }
  TCalStd* GetLoadStd(int port) const { return GetStd(GetLoadIndex(port)); }
  TCalStd* GetThruStd() const { return GetStd(Thru); }

  // The models of the assigned standards at f in Hz, against the store's SystemZ0 read
  // at every call. An empty slot gives the ideal standard: +1, -1, 0, thru (1, 0).
  TComplex GetOpenGamma(int port, double f) const;
  TComplex GetShortGamma(int port, double f) const;
  TComplex GetLoadGamma(int port, double f) const;
  TComplex GetThruSParams(double f) const;     // S21 = S12
  TComplex GetThruReflection(double f) const;  // S11 = S22

  // The OnChange handler of every standard of the kit.
  void StdChanged(TObject* Sender);
  // Points every slot at a standard of its kind (see the file comment).
  void RepairAssignments();

 protected:
  ~TCalKit() override = default;
  void Init() override {}
  // Only standards enter a kit.
  void BeforeAdd(TFObject* child) override;

 private:
  void Changed();
  TCalStd* NewStd();
};
