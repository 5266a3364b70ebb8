#pragma once
// The external power meter that the power calibration and the production tests read: a
// USB power sensor through its driver library, or a power meter on GPIB through a VISA
// library. Both libraries are loaded at their first call. The module shows its progress
// as a state text with a change event and keeps its settings in "Setup.dat".
//
// Waits pump the event loop, so other user actions run in the middle of an operation;
// after every wait an operation checks that its session is still the open one and ends
// with false otherwise, and it ends the same way when the program shuts down.

#include <cstdint>
#include <functional>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/IniFiles.h"
#include "platform/MeterLibraries.h"

class TPowerMeter : public TObject {
 public:
  // Values of the meter type.
  static constexpr std::uint8_t TypeNrpz = 0;
  static constexpr std::uint8_t TypeNrvs = 1;

  static constexpr const char* SettingsSection = "Power Meter Setup";
  static constexpr int DefaultGpibAddress = 7;

  // Reads the settings from "Setup.dat" in the System folder when the file exists and is
  // whole (ReadStartupFile). The
  // libraries' file names are the values "PowerSensorLibrary" and "VisaLibrary" of the
  // settings store under the program's key ("librsnrpz.so" and "libvisa.so" by default).
  TPowerMeter();

  void ReadSettings(const TCustomIniFile* Ini, const std::string& Section);
  void WriteSettings(TCustomIniFile* Ini, const std::string& Section) const;
  // Rewrites the section in "Setup.dat", keeping the file's other sections; a file left
  // with nothing in it is removed. A file refused at start is left as it is while no
  // setting changed, and kept beside itself before a write (KeepRefusedFileAside). Throws EFileError when the file cannot be written.
  void SaveSettings();

  std::uint8_t GetPowerMeterType() const { return PowerMeterType; }
  int GetGpibBoard() const { return GpibBoard; }
  int GetGpibAddress() const { return GpibAddress; }
  // Ignored while connected. The type is taken as a signed byte and clamped to 0..1, the
  // address to 0..31, the board to 0..7; a change fires OnChange.
  void SetPowerMeterType(std::uint8_t Value);
  void SetGpibAddress(int Value);
  void SetGpibBoard(int Value);

  bool IsConnected() const { return Connected; }
  TMeterSession GetResourceManager() const { return ResourceManager; }
  TMeterSession GetSession() const { return Session; }
  const std::string& GetStateText() const { return StateText; }
  const std::string& GetSensorInfo() const { return SensorInfo; }
  bool GetLastOk() const { return LastOk; }
  // Why the last connection attempt or operation could not reach a library (the library
  // or one of its entry points missing), for the caller to show; empty otherwise.
  const std::string& GetLibraryError() const { return LibraryError; }
  // "R&S NRP-Z", "R&S NRVS", or empty for an unknown type.
  std::string GetTypeName() const;

  // Opens a session; true at once when one is open.
  bool Connect();
  void Disconnect();
  // Zeroes the meter in a session of its own, which it closes afterwards.
  bool Zero();
  // One reading in a connected session; on failure the output keeps its value.
  bool MeasureWatts(double Frequency, double& Watts);
  bool MeasureDBm(double Frequency, double& DBm);

  // Fired after every change of the state text or of a setting.
  std::function<void(TObject* Sender)> OnChange;

 private:
  enum class TState { Disconnected, Connecting, Ready, ConnectionError, Zeroing, ZeroingError, Measuring };

  // The section as the saver would have written it right after the start.
  TStrings StartSettings;

  void SetState(TState State);
  void Changed();
  // The settings' one path: nothing while connected; a new value is taken and announced.
  template <class T>
  void ChangeSetting(T& field, T value);
  // Waits `ms`, parked when a remote call runs the meter, else pumping the event loop; false
  // when the program shuts down meanwhile.
  bool WaitWithMessages(std::int64_t ms);
  // The session opened as number `serial` is still the open one.
  bool StillOpen(std::uint64_t serial) const { return Connected && SessionSerial == serial; }
  bool SensorOk(const TMeterResult& status);
  bool VisaOk(const TMeterResult& status);
  std::int64_t NowMs() const;

  bool OpenNRPZ();
  void CloseNRPZ();
  bool MeasureNRPZ(std::uint64_t serial, double& Watts, double Frequency);
  bool ZeroNRPZ(std::uint64_t serial);
  bool PollNRPZ(std::uint64_t serial, bool zeroing, std::int64_t timeoutMs);

  bool OpenNRVS();
  void CloseNRVS();
  bool MeasureNRVS(std::uint64_t serial, double& Watts, double Frequency);
  bool ZeroNRVS(std::uint64_t serial);

  std::uint8_t PowerMeterType = TypeNrpz;
  int GpibBoard = 0;
  int GpibAddress = DefaultGpibAddress;
  bool Connected = false;
  TMeterSession ResourceManager = 0;
  TMeterSession Session = 0;
  std::string StateText;
  std::string SensorInfo;
  bool LastOk = true;
  std::string LibraryError;
  // Counts opened and closed sessions, so an operation can tell its session from a later one.
  std::uint64_t SessionSerial = 0;

  TPowerSensorLibrary Sensor;
  TVisaLibrary Visa;
};

inline constexpr TModuleRef<TPowerMeter> PowerMeter{};
