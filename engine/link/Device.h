#pragma once
// The device module: which instrument model the program drives and what that model can
// do. It holds the program's table of seven model rows, copies the selected row into its
// fields, answers the limits, the hardware kind and the identification texts, and holds
// the demonstration-mode switch.

#include <cstdint>
#include <functional>
#include <string>

#include "core/AppContext.h"
#include "engine/link/InstrumentConfig.h"

// Where the identification takes the instrument's serial number from (the scanner's
// EEPROM access).
class ISerialNumberSource {
 public:
  virtual ~ISerialNumberSource() = default;
  // Eight letters and digits, or empty without an active session.
  virtual std::string GetSerialNumber() = 0;
};

inline constexpr TModuleRef<ISerialNumberSource> SerialNumberSource{};

// Splits a four-number version a.b.c.d into a.b and c.d, at the second-to-last point; a
// text with fewer than two points is all version, with an empty build.
void SplitProgramVersion(const std::string& text, std::string& version, std::string& build);

class TDevice {
 public:
  // Row 3, its fields copied, the USB identity words read from section "UsbIds" of the
  // instrument configuration (missing words are 0).
  TDevice();

  static constexpr int ModelRowCount = 7;
  static constexpr int DefaultModelIndex = 3;

  uint8_t ModelIndex = DefaultModelIndex;
  uint8_t DemoMode = 0;
  std::string EzFirmwareName;
  std::string DspFirmwareName;
  // 0 no DSP program, 1 boot records after re-enumeration, 2 boot stream before it.
  uint8_t DspKind = 0;
  double PointTime = 0;  // s
  double IFFrequency = 0;
  double MinFrequency = 0;
  double MaxFrequency = 0;
  double ExtendedMaxFrequency = 0;
  double MinPower = 0;  // dBm
  double MaxPower = 0;
  double DefaultPower = 0;
  double MinIFBW = 0;  // Hz
  double MaxIFBW = 0;
  double DefaultIFBW = 0;
  int MaxPoints = 0;
  uint8_t TwoPortCapable = 0;
  uint8_t HasPowerControl = 0;
  uint8_t IsFX2 = 0;
  // Set and cleared by the service procedures only.
  uint8_t ExtendedRange = 0;

  // Start-up: the demonstration switch from the settings ("DemoMode" exactly "Yes") and
  // the model row from "Setup.dat" in the System folder (not made here); a missing,
  // unreadable or out-of-range row gives row 3.
  void DataModuleCreate();

  // Connected hardware matched `index`. The same row does nothing; outside 0..6 is
  // command error 300. Otherwise the row is taken, stored in "Setup.dat" (section
  // "Hardware" rewritten, the rest kept), the operator is told to restart and the
  // program asked to quit. A failed write throws EFileError before the message.
  void SetModelIndex(int index);

  void CopyModelRow();
  static int GetModelRowCount() { return ModelRowCount; }

  // The identity words of any row; 0 for a row outside the table.
  uint16_t GetColdVendorId(int row) const;
  uint16_t GetColdProductId(int row) const;
  uint16_t GetColdDeviceRelease(int row) const;
  uint16_t GetWarmVendorId(int row) const;
  uint16_t GetWarmProductId(int row) const;
  uint16_t GetWarmDeviceRelease(int row) const;

  double GetMaxFrequency() const;
  // Rows 4 and 5 reach 5 dB lower in full service mode.
  double GetMinPower() const;

  std::string GetModelBanner() const;
  std::string GetVendorName() const;
  std::string GetProductTitle() const;
  std::string GetModelName() const;  // in the interface language
  std::string GetModelNameLatin() const;
  std::string GetHardwareRevision() const;

  // The running program's file version split by SplitProgramVersion; false when it has
  // none.
  bool GetProgramVersion(std::string& version, std::string& build) const;
  // Version "/" hardware revision, such as "2.10/03".
  std::string GetVersionText() const;
  // Vendor, Latin model name, serial number and version text, joined by ", ".
  std::string GetIdentification() const;

  // Fired after anything GetIdentification reads may have changed: the model row, the
  // device session coming up or going (the serial number is read through it) or a write
  // over the serial number. Whoever keeps the text reads it again.
  std::function<void()> OnIdentificationChange;
  void IdentificationChanged() {
    if (OnIdentificationChange) OnIdentificationChange();
  }

 private:
  enum TIdWord { ColdVendor, ColdProduct, ColdRelease, WarmVendor, WarmProduct, WarmRelease, IdWords };
  uint16_t IdWord(int row, TIdWord word) const;
  void LoadUsbIds();

  uint16_t UsbIds[ModelRowCount][IdWords] = {};
};

inline constexpr TModuleRef<TDevice> Device{};

// Tells the device module, where there is one, that its identification may have changed.
inline void NoteIdentificationChange() {
  if (TDevice* device = Device.get()) device->IdentificationChanged();
}
