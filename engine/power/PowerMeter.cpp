/*
 * Runs an external power meter through one of two driver libraries and turns its readings into
 * watts or dBm. A public operation sets the state text, calls Changed, then branches on
 * PowerMeterType to the NRPZ or the NRVS routines, whose library results pass through SensorOk or
 * VisaOk. Both branches share Session, Connected and SessionSerial. MeasureWatts needs an earlier
 * successful Connect, while Zero connects by itself and closes the session it used. Settings enter
 * through the clamping setters at construction and go back to the file in SaveSettings.
 */
#include "engine/power/PowerMeter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/DataFolders.h"
#include "core/DbAngle.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FileLimits.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"
#include "platform/base/OwnStack.h"
#include "platform/StartupFiles.h"
#include "platform/base/SettingsStore.h"

namespace {

constexpr const char* SensorResource = "USB::0x0aad::*::*";  // the sensor vendor's USB id, any model and serial
constexpr std::int32_t SensorChannel = 1;
constexpr std::int32_t SensorInfoBytes = 256;
constexpr std::int32_t SensorAutoResolution = 3;
// MeasureNRPZ clamps the requested frequency into this range: 5 MHz is sent to the sensor as 10
// MHz, 20 GHz as 18 GHz.
constexpr double SensorMinFrequency = 10e6;
constexpr double SensorMaxFrequency = 18e9;
constexpr std::int64_t PollIntervalMs = 10;
constexpr std::int64_t MeasurementTimeoutMs = 3000;
constexpr std::int64_t ZeroingTimeoutMs = 10000;

constexpr std::uint32_t VisaReplyBytes = 256;
constexpr std::uint64_t VisaTimeoutMs = 5000;
constexpr std::int64_t VisaSettleMs = 100;
constexpr std::int64_t VisaZeroingMs = 7000;
constexpr double VisaZeroingFrequency = 1e9;
// Above this the sensor sees a signal and cannot be zeroed (-20 dBm).
constexpr double VisaZeroingMaxWatts = 1e-5;

constexpr const char* KeyPowerMeterType = "PowerMeterType";
constexpr const char* KeyGpibAddress = "GpibAddress";
constexpr const char* KeyGpibBoard = "GpibBoard";
constexpr const char* SetupFileName = "Setup.dat";

constexpr const char* SensorLibrarySetting = "PowerSensorLibrary";
constexpr const char* VisaLibrarySetting = "VisaLibrary";

// The library's file name from the program's settings; a missing or empty value is the
// default. The libraries are part of the machine's installation.
std::string LibraryName(const char* setting, const char* fallback) {
  std::string name;
  // The fallback also serves when there is no settings store at all, so construction does not
  // depend on one.
  if (Settings && Settings->ReadString(TSettingsScope::Machine, TLang::GetRegistryKey(), setting, name) &&
      !name.empty()) {
    return name;
  }
  return fallback;
}

// The meter's frequency command, "DF %le\n" with "." whatever the locale.
std::string FrequencyCommand(double Frequency) {
  std::string number = FormatExponent(Frequency, 6);
  // printf's %le writes a lower-case exponent letter, so the upper-case one is replaced.
  std::replace(number.begin(), number.end(), 'E', 'e');
  return "DF " + number + "\n";
}

}  // namespace

TPowerMeter::TPowerMeter()
    : Sensor(LibraryName(SensorLibrarySetting, DefaultPowerSensorLibrary)),
      Visa(LibraryName(VisaLibrarySetting, DefaultVisaLibrary)) {
  if (const std::unique_ptr<TFastIni> ini = ReadSetupFile(GetSystemFolder(false) + SetupFileName, MaxSettingsFileBytes))
    ReadSettings(ini.get(), SettingsSection);
  // Taken after the file was read, so SaveSettings can tell a setting changed since the start from
  // one that merely differs from the defaults.
  StartSettings = SettingsWritten([this](TCustomIniFile* ini) { WriteSettings(ini, SettingsSection); });
}

std::string TPowerMeter::GetTypeName() const {
  switch (PowerMeterType) {
    case TypeNrpz: return "R&S NRP-Z";
    case TypeNrvs: return "R&S NRVS";
    default: return "";
  }
}

// ---- Settings -----------------------------------------------------------------------------

void TPowerMeter::ReadSettings(const TCustomIniFile* Ini, const std::string& Section) {
  // The setters clamp what the file holds, so a damaged number still ends as a legal setting:
  // address 99 becomes 31.
  SetPowerMeterType(static_cast<std::uint8_t>(Ini->ReadInteger(Section, KeyPowerMeterType, TypeNrpz)));
  SetGpibAddress(Ini->ReadInteger(Section, KeyGpibAddress, DefaultGpibAddress));
  SetGpibBoard(Ini->ReadInteger(Section, KeyGpibBoard, 0));
}

void TPowerMeter::WriteSettings(TCustomIniFile* Ini, const std::string& Section) const {
  WriteIntegerIfNotDefault(Ini, Section, KeyPowerMeterType, PowerMeterType, TypeNrpz);
  WriteIntegerIfNotDefault(Ini, Section, KeyGpibAddress, GpibAddress, DefaultGpibAddress);
  WriteIntegerIfNotDefault(Ini, Section, KeyGpibBoard, GpibBoard, 0);
}

void TPowerMeter::SaveSettings() {
  std::string path = GetSystemFolder(true) + SetupFileName;
  // A refused file stays until a setting of this module was chosen; then it is kept beside
  // itself and the new file holds this module's section.
  if (StartupFileRefused(path)) {
    // Comparing the text that would be written, not the single fields, means a setting changed and
    // then changed back counts as unchanged.
    if (SettingsWritten([this](TCustomIniFile* ini) { WriteSettings(ini, SettingsSection); }) == StartSettings) return;
    KeepRefusedFileAside(path);
  }
  TFastIni ini(path);
  // Settings at their default are not written, so an old key would survive unless the section is
  // emptied first.
  ini.EraseSection(SettingsSection);
  WriteSettings(&ini, SettingsSection);
  // An empty store writes nothing, which would leave the old keys in place and undo a
  // reset to the defaults at the next start.
  TStrings sections;
  ini.ReadSections(sections);
  if (sections.empty()) DeleteFileIfExists(path);
  else ini.UpdateFile();
}

template <class T>
void TPowerMeter::ChangeSetting(T& field, T value) {
  // An open session belongs to the type and address it was opened with, so nothing changes while
  // connected. An equal value returns early too and fires no event.
  if (Connected || value == field) return;
  field = value;
  Changed();
}

void TPowerMeter::SetPowerMeterType(std::uint8_t Value) {
  // The signed view makes 200 into -56, which clamps to TypeNrpz, while 5 clamps to TypeNrvs.
  ChangeSetting(PowerMeterType,
                static_cast<std::uint8_t>(std::clamp<int>(static_cast<std::int8_t>(Value), TypeNrpz, TypeNrvs)));
}

void TPowerMeter::SetGpibAddress(int Value) { ChangeSetting(GpibAddress, std::clamp(Value, 0, 31)); }

void TPowerMeter::SetGpibBoard(int Value) { ChangeSetting(GpibBoard, std::clamp(Value, 0, 7)); }

// ---- State ----------------------------------------------------------------------------------

void TPowerMeter::SetState(TState State) {
  switch (State) {
    case TState::Disconnected: StateText.clear(); break;
    case TState::Connecting: StateText = LangText("Connecting", "подключение"); break;
    case TState::Ready: StateText = LangText("Ready", "готов"); break;
    case TState::ConnectionError: StateText = LangText("Connection Error", "ошибка подключения"); break;
    case TState::Zeroing: StateText = LangText("Zeroing", "уст. нуля"); break;
    case TState::ZeroingError: StateText = LangText("Zeroing Error", "ошибка уст. нуля"); break;
    case TState::Measuring: StateText = LangText("Measuring", "измерение"); break;
  }
}

void TPowerMeter::Changed() {
  if (OnChange) OnChange(this);
}

bool TPowerMeter::WaitWithMessages(std::int64_t ms) {
  // Without a loop the program is not running (or no longer): nothing may wait. Run by a
  // remote call, the wait parks that call; at the keys it pumps.
  IEventLoop* loop = EventLoop.get();
  // The condition is constantly false, so the wait ends by time-out or by shutdown, and only
  // shutdown counts as failure.
  return loop && ParkUntil(*loop, [] { return false; }, ms) != TPumpResult::ShuttingDown;
}

// The clock its waits run on: a time-out is counted in the time the waits let pass.
std::int64_t TPowerMeter::NowMs() const {
  const IEventLoop* loop = EventLoop.get();
  // Mixing the loop's clock with the monotonic one inside one time-out would make the difference
  // meaningless, so PollNRPZ takes both its times from here.
  return loop ? loop->clock().NowMs() : MonotonicClock().NowMs();
}

bool TPowerMeter::SensorOk(const TMeterResult& status) {
  // An empty result means the call never reached the library, so there is no status code to judge
  // and the library's own error text is kept for the caller.
  if (!status) {
    LibraryError = Sensor.GetError();
    return false;
  }
  // Negative codes are errors; positive ones are accepted as success with a warning.
  return *status >= 0;
}

bool TPowerMeter::VisaOk(const TMeterResult& status) {
  if (!status) {
    LibraryError = Visa.GetError();
    return false;
  }
  // Stricter than SensorOk: a positive code counts as failure here.
  return *status == 0;
}

// ---- Operations -------------------------------------------------------------------------------

bool TPowerMeter::Connect() {
  if (Connected) return true;
  std::uint8_t type = PowerMeterType;
  LastOk = true;
  SetState(TState::Connecting);
  Changed();
  LastOk = false;
  // Cleared for each new attempt, so an error text left from an earlier one is not shown with this
  // one.
  LibraryError.clear();
  bool ok = type == TypeNrpz ? OpenNRPZ() : OpenNRVS();
  LastOk = ok;
  if (ok) {
    Connected = true;
    // The number moves on at opening and at closing. The first session is 1, closing makes it 2
    // and reopening 3, so an operation that started in session 1 does not mistake the new session
    // for its own.
    ++SessionSerial;
    SetState(TState::Ready);
  } else {
    SetState(TState::ConnectionError);
  }
  Changed();
  return LastOk;
}

void TPowerMeter::Disconnect() {
  if (!Connected) return;
  // The close routine is picked by PowerMeterType, so the type must not change while a session is
  // open; ChangeSetting enforces that.
  if (PowerMeterType == TypeNrpz) CloseNRPZ();
  else CloseNRVS();
  Connected = false;
  ++SessionSerial;
  LastOk = true;
  SetState(TState::Disconnected);
  Changed();
}

bool TPowerMeter::Zero() {
  // Connect returns true at once for a session that is already open; that session is then used for
  // the zeroing and closed at the end as well.
  if (!Connect()) return false;
  std::uint64_t serial = SessionSerial;
  LastOk = true;
  SetState(TState::Zeroing);
  Changed();
  // Changed runs foreign code that may have disconnected, so the session is checked before the
  // first command goes out.
  bool ok = StillOpen(serial) && (PowerMeterType == TypeNrpz ? ZeroNRPZ(serial) : ZeroNRVS(serial));
  if (StillOpen(serial)) {
    Disconnect();
  } else if (Connected) {
    // Someone else opened a session of their own meanwhile: it and its state stay.
    return false;
  }
  if (!ok) {
    // Disconnect has set LastOk to true and cleared the state text, so the failure has to be
    // recorded after it.
    LastOk = false;
    SetState(TState::ZeroingError);
    Changed();
    return false;
  }
  return true;
}

bool TPowerMeter::MeasureWatts(double Frequency, double& Watts) {
  // A NaN would pass through std::clamp unchanged and reach the meter as a frequency, so
  // non-finite values are refused before the state changes.
  if (!Connected || !std::isfinite(Frequency)) return false;
  std::uint64_t serial = SessionSerial;
  SetState(TState::Measuring);
  Changed();
  if (!StillOpen(serial)) return false;
  double watts = 0;
  bool ok = PowerMeterType == TypeNrpz ? MeasureNRPZ(serial, watts, Frequency)
                                       : MeasureNRVS(serial, watts, Frequency);
  // The routines write to a local variable, which keeps the caller's value untouched when one
  // fails halfway.
  if (ok) Watts = watts;
  return ok;
}

bool TPowerMeter::MeasureDBm(double Frequency, double& DBm) {
  double watts = 0;
  if (!MeasureWatts(Frequency, watts)) return false;
  // Noise around zero can give a negative reading, which has no logarithm, so the magnitude is
  // used: -1e-9 W is reported as -60 dBm.
  DBm = DbmOfWatts(std::fabs(watts));
  return true;
}

// ---- Power sensor -------------------------------------------------------------------------------

bool TPowerMeter::OpenNRPZ() {
  SensorInfo.clear();
  TMeterSession session = 0;
  if (!SensorOk(Sensor.Init(SensorResource, true, true, session))) return false;
  Session = session;
  std::string info;
  bool ok = SensorOk(Sensor.ChanInfo(session, SensorChannel, "Type", SensorInfoBytes, info));
  if (ok) SensorInfo = info;
  ok = ok && SensorOk(Sensor.ConfigureAvgAuto(session, SensorChannel, SensorAutoResolution));
  // Connected is still false here, so a later Disconnect would do nothing; a half-configured
  // session must be closed on the spot.
  if (!ok) {
    Sensor.Close(session);
    Session = 0;
  }
  return ok;
}

void TPowerMeter::CloseNRPZ() {
  Sensor.Close(Session);
  Session = 0;
}

bool TPowerMeter::PollNRPZ(std::uint64_t serial, bool zeroing, std::int64_t timeoutMs) {
  std::int64_t start = NowMs();
  for (;;) {
    bool complete = false;
    TMeterResult status = zeroing ? Sensor.IsZeroingComplete(Session, complete)
                                  : Sensor.IsMeasurementComplete(Session, SensorChannel, complete);
    if (!SensorOk(status)) return false;
    // The wait may let another action close the session, so it is checked again before the next
    // pass uses Session.
    if (!WaitWithMessages(PollIntervalMs) || !StillOpen(serial)) return false;
    if (NowMs() - start > timeoutMs) return false;
    // A finished result is accepted only after one more wait and the time-out check, so success
    // also means that the session is still open.
    if (complete) return true;
  }
}

bool TPowerMeter::MeasureNRPZ(std::uint64_t serial, double& Watts, double Frequency) {
  // The sensor's own correction range; its answer is not needed.
  double frequency = std::clamp(Frequency, SensorMinFrequency, SensorMaxFrequency);
  SensorOk(Sensor.SetCorrectionFrequency(Session, SensorChannel, frequency));
  // The order is fixed: start the measurement, poll until it is complete, then fetch the value.
  if (!SensorOk(Sensor.Initiate(Session))) return false;
  if (!PollNRPZ(serial, false, MeasurementTimeoutMs)) return false;
  return SensorOk(Sensor.FetchMeasurement(Session, SensorChannel, Watts));
}

bool TPowerMeter::ZeroNRPZ(std::uint64_t serial) {
  if (!SensorOk(Sensor.Zero(Session))) return false;
  return PollNRPZ(serial, true, ZeroingTimeoutMs);
}

// ---- Meter on GPIB -------------------------------------------------------------------------------

bool TPowerMeter::OpenNRVS() {
  SensorInfo.clear();
  TMeterSession manager = 0;
  if (!VisaOk(Visa.OpenDefaultRM(manager))) return false;
  ResourceManager = manager;
  // Board 0 and address 7 give "GPIB0::7::INSTR".
  std::string resource = "GPIB" + std::to_string(GpibBoard) + "::" + std::to_string(GpibAddress) + "::INSTR";
  TMeterSession session = 0;
  if (!VisaOk(Visa.Open(manager, resource.c_str(), 0, 0, session))) {
    // The resource manager is a handle of its own and has to be closed even though no session was
    // opened on it.
    Visa.Close(manager);
    ResourceManager = 0;
    return false;
  }
  Session = session;

  std::string reply;
  bool ok = VisaOk(Visa.Write(session, "SP\n")) && VisaOk(Visa.Read(session, VisaReplyBytes, reply));
  if (ok) {
    // The text before the first " /" is kept, so "ABC /1" gives "ABC"; a reply without that mark
    // leaves the info empty but does not fail the connection.
    std::size_t end = reply.find(" /");
    SensorInfo = end == std::string::npos ? std::string() : reply.substr(0, end);
  }
  for (const char* command : {"C1\n", "W4\n", "N1\n", "A0\n", "U1\n", "KF1\n"}) {
    // After the first failure the remaining commands are skipped, and the block below closes both
    // handles.
    ok = ok && VisaOk(Visa.Write(session, command));
  }
  ok = ok && VisaOk(Visa.SetAttribute(session, VI_ATTR_TMO_VALUE, VisaTimeoutMs));
  if (!ok) {
    Visa.Close(session);
    Visa.Close(manager);
    Session = 0;
    ResourceManager = 0;
  }
  return ok;
}

void TPowerMeter::CloseNRVS() {
  // Returning the meter to local control needs the open session, so it comes before the two
  // closes; the session is closed before its manager.
  Visa.GpibControlREN(Session, GpibRenAddressGoToLocal);
  Visa.Close(Session);
  Visa.Close(ResourceManager);
  Session = 0;
  ResourceManager = 0;
}

bool TPowerMeter::MeasureNRVS(std::uint64_t serial, double& Watts, double Frequency) {
  // The meter keeps its last frequency when it does not take this one.
  VisaOk(Visa.Write(Session, FrequencyCommand(Frequency)));
  if (!VisaOk(Visa.Write(Session, "X1\n"))) return false;
  // The meter gets this time between the X1 command and the read, and the session may have been
  // closed meanwhile.
  if (!WaitWithMessages(VisaSettleMs) || !StillOpen(serial)) return false;
  std::string reply;
  if (!VisaOk(Visa.Read(Session, VisaReplyBytes, reply))) return false;
  // Blanks and line ends around the number are the meter's framing; anything else is not
  // a reading, and must not pass as 0 dBm.
  double dbm = 0;
  if (!TryParseFloat(TrimBlanks(reply), dbm)) return false;
  double exponent = dbm / 10;
  // dBm to watts: 0 dBm gives 0.001 W and -20 dBm gives 1e-5 W. The exponent is limited to 308 at
  // the top, so the power stays finite, and below -308 the result is 0.
  Watts = exponent < -308 ? 0 : std::pow(10.0, std::min(exponent, 308.0)) / 1000;
  return true;
}

bool TPowerMeter::ZeroNRVS(std::uint64_t serial) {
  if (!VisaOk(Visa.Write(Session, "AV3\n"))) return false;
  double watts = 0;
  if (!MeasureNRVS(serial, watts, VisaZeroingFrequency)) return false;
  // Sent before the level is judged, so the command goes out even when a signal at the sensor ends
  // the zeroing here.
  if (!VisaOk(Visa.Write(Session, "A0\n"))) return false;
  if (watts > VisaZeroingMaxWatts) return false;
  if (!VisaOk(Visa.Write(Session, "O1\n"))) return false;
  // No completion reply is read for O1, so success means that the command was accepted and the
  // session stayed open for the whole fixed wait.
  return WaitWithMessages(VisaZeroingMs) && StillOpen(serial);
}
