#pragma once
// The procedure side of the service form: the timer-driven service procedures, run one at a
// time in the procedure window, with the result tables they leave for the procedures that
// follow and the helpers they share. The settings these procedures read and switch are the
// engine's service settings (slot Service); nothing here keeps a copy of them.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "service/model/ProcedureWindow.h"
#include "ui/model/ServiceForms.h"

class IServiceHost;
class TEepromWriter;
class TScanRange;
struct TPowerCalLists;
class TServiceSettings;
class TStimulusRange;
class TTrace;
struct TComplex;

// The procedures of the run frame, in the order of their entry points.
enum class TServiceProcedure : std::size_t {
  TestLevel,
  RCompression,
  TCompression,
  PowerMinimum,
  PortPower,
  PowerCal,
};
inline constexpr std::size_t ServiceProcedureCount = 6;

class TService : public IServiceProcedures {
 public:
  // A procedure's step function: runs the whole procedure inside the start timer's event.
  using TStep = std::function<void(TService&)>;

  // Neither is owned by the host; the window is. Without a window or a host no procedure
  // can run and every entry point returns false.
  TService(IServiceHost* host, std::unique_ptr<IProcedureWindow> window);
  ~TService() override;
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // The power reference of the EEPROM power block, dBm.
  const double MaxCalLevel = 10;

  // Per-port result tables (index: port 0 or 1), empty until their procedure succeeded.
  std::array<std::vector<int>, 2> TLDacCodes;
  std::array<std::vector<int>, 2> TLStepSettings;
  std::array<std::vector<double>, 2> TLPowers;
  std::array<std::vector<double>, 2> RCompMeterLevels;
  std::array<std::vector<double>, 2> RCompRefLevels;

  // The step function of each procedure; an entry point whose step is not installed
  // returns false and shows nothing.
  std::array<TStep, ServiceProcedureCount> Steps;

  // --- Entry points: true when the procedure finished (modal result 1). While one runs,
  // another reached through a pump returns false at once.
  bool CalibrateTestLevel() override;
  bool MeasureRCompression() override;
  bool MeasureTCompression() override;
  bool MeasurePowerMinimum() override;
  // Connects and disconnects the meter only when it was not connected already.
  bool MeasurePortPower();
  // Its step ends the window itself (modal result 2) when done: no result.
  void FactoryPowerCal() override;
  // Procedures of the system calibration (FactoryCalPort.cpp): the channel's preparation,
  // and the confirmed write of its terms into the port calibration block.
  void FactoryF2Cal() override;
  void WritePortCal() override;
  // Which ports the active range's correction ranges calibrate, the operator's OK, then
  // their writes (each after one snapshot); true when a write was tried.
  bool ConfirmPortCal();
  // One port's terms into the port calibration block through `writer`; false when not
  // written (the operator was told).
  bool WritePortCalData(int port, TEepromWriter& writer);
  // Marks the port calibration block as absent and reopens the session.
  void ErasePortCal();
  // The factory power calibration's step and helpers (FactoryCalPower.cpp).
  void FactoryPowerCalStep();
  bool FindDACPlus2dB(int s);
  // The power block of PwrTunPort; false when nothing or not all of it was written (the
  // operator was told).
  bool WritePowerBlock(const TPowerCalLists& lists);
  // The operator answered Ignore to a "Power Level Step" box: no more of them this run.
  bool PowerStepBoxIgnored = false;
  // The adapter characterisation on the active channel (ServiceAdapter.cpp).
  void StartAdapterMeasure() override;
  void StopAdapterMeasure() override;
  void ApplySaveAdapter(const std::string& fileName) override;

  bool Running() const { return FRunning; }

  // The run frame: connects the meter (always, or only when it is not connected), captions
  // the window "Port n" + `name`, runs the procedure's step in it and disconnects what it
  // connected. True when the modal result was 1. For entry points with a preparation of
  // their own around the window.
  bool Run(TServiceProcedure which, const char* name, bool meterAlways);

  // --- The window as the procedures use it.
  IProcedureWindow* Window() const { return FWindow.get(); }
  IServiceHost* Host() const { return FHost; }
  // 2 (cancelled) without a window.
  int ModalResult() const;
  void SetModalResult(int result);
  void SetMessage(const std::string& text);
  // The modal result is not 0 (finished, cancelled, or the program shuts down, which counts
  // as "Cancel").
  bool Stopped();

  // The settings (slot Service); null when none is installed.
  static TServiceSettings* Settings();

  // --- Helpers shared by the procedures; all pump the loop.
  // Pumps until `ms` have passed on the monotonic clock or the modal result is not 0;
  // true when the procedure may go on (modal result still 0).
  bool Wait(unsigned ms);
  // One whole sweep of the active range from a restart; true when it completed with the
  // modal result still 0.
  bool SweepOnce();
  // Pumps until the active trace has processed point i, then its displayed value there (dB
  // for a Log Mag trace). NaN as soon as the procedure is stopped, or without a trace or
  // such a point: its callers stop.
  double WaitTracePoint(int i);
  // The IF bandwidth a step-attenuator setting needs: 10^((66 - s) / 10) Hz within 1..100.
  static double IFBWForStep(int s);
  // That bandwidth on the active range (which rounds it to its own series).
  void SetIFBWForStep(int s);
  // The floor of the connected sensor or meter by its exact name, dBm.
  static double GetSensorMinLevel();
  // The plausibility of a measured curve: its ripple and the largest step between
  // neighbours against their limits. 1 without a warning; else the operator's answer to
  // the warnings in an Abort/Retry/Ignore box (3, 4 or 5).
  static int CheckCurve(const std::vector<double>& values, const std::string& title, double adjacentLimit,
                        double rippleLimit);
  // The service segment plan of grid type 1..9 on the range, its last segment ending at
  // `limit` (Hz), then the segment sweep; another type only selects the segment sweep.
  static void BuildSegmentPlan(TStimulusRange& range, int type, double limit);

  // --- Display forms of a procedure's own values at a point (store suppression keeps
  // the running sweep from overwriting them); each notifies the traces.
  // The complex x as the receiver readings (1, x, x): the port's ratio traces show x.
  static void ShowComplex(TScanRange& range, int port, int point, const TComplex& x);
  // The level L dB as three equal readings 10^(L/20): an absolute-receiver trace in Log
  // Mag shows L.
  static void ShowLevel(TScanRange& range, int port, int point, double level);

  // The active channel's range and trace, looked up again on every call.
  TScanRange* ActiveRange() const;
  TTrace* ActiveTrace() const;

 private:
  IServiceHost* FHost;
  std::unique_ptr<IProcedureWindow> FWindow;
  bool FRunning = false;
  // Set by the sweep-complete handler SweepOnce installs.
  bool FSweepDone = false;
};

inline constexpr TModuleRef<TService> ServiceTools{};
