#pragma once
// One calibration standard of a kit: its kind, its name and number on the keys, and the
// electrical description its model is built from (a lossy offset line terminated by a
// frequency-dependent capacitance, inductance or resistance).

#include <cstdint>
#include <functional>
#include <string>

#include "core/FObject.h"

class TCalKit;
class TCustomIniFile;

// The kind of a standard, one byte. A byte above 3 (as read from a file) is kept as it is
// and behaves as undefined.
enum TStdType : std::uint8_t {
  stOpen = 0,
  stShort = 1,
  stLoad = 2,
  stThru = 3,
  stUndefined = 4,
};

// The translated display name ("Open", "Short", "Load", "Thru", "Undef").
std::string StdTypeName(TStdType type);
// The remote-control mnemonic ("OPEN", "SHOR", "LOAD", "THRU", "NONE").
std::string StdTypeText(TStdType type);

class TCalStd : public TFObject {
 public:
  // Appended to the kit's list of standards once built (through CreateFObject).
  explicit TCalStd(TCalKit* owner);

  // Read freely; change through the setters so that the kit hears of it.
  std::string Label;
  int No = 0;
  TStdType StdType = stUndefined;
  double C0 = 0, C1 = 0, C2 = 0, C3 = 0;  // F, F/Hz, F/Hz², F/Hz³
  double L0 = 0, L1 = 0, L2 = 0, L3 = 0;  // H, H/Hz, H/Hz², H/Hz³
  double OffsetDelay = 0;                 // s, one way
  double OffsetZ0 = 50;                   // ohms
  double OffsetLoss = 0;                  // ohms per second, at 1 GHz
  double ArbImpedance = 50;               // ohms, the termination of a load
  // Installed by the kit.
  std::function<void(TObject* Sender)> OnChange;
  // Kept in the file only: the models always use the polynomials.
  bool PolynomialModel = true;

  std::string GetTypeName() const { return StdTypeName(StdType); }
  std::string GetTypeText() const { return StdTypeText(StdType); }
  // The first of "OPEN", "SHOR", "LOAD", "THRU" the text begins with, ignoring case; any
  // other text throws ECommandError 216 and changes nothing.
  void SetTypeText(const std::string& text);

  // Each stores the value and fires OnChange only when it differs from the stored one:
  // doubles compare exactly, labels case-sensitively. No range checks beyond SetNo's.
  void SetLabel(const std::string& value);
  void SetNo(int value);  // clamped to 1..99 first
  void SetStdType(TStdType value);
  void SetC0(double value);
  void SetC1(double value);
  void SetC2(double value);
  void SetC3(double value);
  void SetL0(double value);
  void SetL1(double value);
  void SetL2(double value);
  void SetL3(double value);
  void SetOffsetDelay(double value);
  void SetOffsetZ0(double value);
  void SetOffsetLoss(double value);
  void SetArbImpedance(double value);

  // The standard's section of a kit file: all sixteen keys, defaults included.
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  // Each key with the current value as default, stored without setters or events.
  void LoadFromIni(const TCustomIniFile* ini, const std::string& section);

 protected:
  ~TCalStd() override = default;
  void Init() override {}

 private:
  template <class T>
  void Store(T& field, const T& value);
  void Changed();
};
