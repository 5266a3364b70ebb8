#pragma once
// What the service and test keys start outside the model: the service form's procedures,
// the verification and factory protocol forms and the modal service windows. The program
// hands over its own (forms that do nothing until the procedures exist); a key whose
// service is missing does nothing.

#include <cstdint>
#include <functional>
#include <string>

class TObject;
enum class PageId : std::int16_t;

// The timer-driven procedures of the service form. Each runs its procedure and returns; the
// first four tell whether it finished (the keys ignore it, the factory test does not).
class IServiceProcedures {
 public:
  virtual ~IServiceProcedures() = default;
  virtual bool CalibrateTestLevel() = 0;
  virtual bool MeasureRCompression() = 0;
  virtual bool MeasureTCompression() = 0;
  virtual bool MeasurePowerMinimum() = 0;
  virtual void FactoryPowerCal() = 0;
  virtual void FactoryF2Cal() = 0;
  virtual void WritePortCal() = 0;
  virtual void StartAdapterMeasure() = 0;
  virtual void StopAdapterMeasure() = 0;
  virtual void ApplySaveAdapter(const std::string& fileName) = 0;
};

// The verification protocol: primary or periodic verification, and its reports.
class IPerformanceTestForm {
 public:
  virtual ~IPerformanceTestForm() = default;
  virtual bool Primary() const = 0;
  // Fires the form's change notification when the choice changes.
  virtual void SetPrimary(bool primary) = 0;
  virtual void NewReport() = 0;
  virtual void OpenReport(const std::string& fileName) = 0;
  // Installed by the main window: the key's sub-caption follows the choice.
  std::function<void(TObject* Sender)> OnChange;
};

// The factory acceptance protocol's reports.
class IFactoryTestForm {
 public:
  virtual ~IFactoryTestForm() = default;
  virtual void NewReport() = 0;
  virtual void OpenReport(const std::string& fileName) = 0;
};

// A service window shown modally through the program's modal runner, which returns when
// the program shuts down.
class IServiceModalForm {
 public:
  virtual ~IServiceModalForm() = default;
  virtual void ShowModal() = 0;
};

// The services the service keys reach; null: the program's own form.
// Told when a calibration procedure page (bbF1, bbF2, bbER) hides: a service form that
// sent the operator there to calibrate comes back through it.
class ICalibrationPageReturns {
 public:
  virtual ~ICalibrationPageReturns() = default;
  virtual void CalibrationPageHidden(PageId page) = 0;
};

struct TServiceForms {
  IServiceProcedures* Procedures = nullptr;
  IPerformanceTestForm* PerformanceTest = nullptr;
  IFactoryTestForm* FactoryTest = nullptr;
  IServiceModalForm* NeedleTest = nullptr;
  IServiceModalForm* Synt716 = nullptr;
  // Null: the program's (slot CalibrationReturns).
  ICalibrationPageReturns* CalibrationReturns = nullptr;
};
