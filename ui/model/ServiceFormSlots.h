#pragma once
// The slots of the service forms as the main window and its keys reach them: each form's
// base holds only what the model uses of it, and the program installs the form of service/
// in the slot.

#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/sweep/ServiceSettings.h"
#include "ui/model/PrintServices.h"
#include "ui/model/ServiceForms.h"

class TCustomIniFile;

// The service form's procedures as the keys start them; the form itself belongs to the
// service tools, which put it here. Its settings are the engine's (slot Service).
inline constexpr TModuleRef<IServiceProcedures> ServiceForm{};
// Where the calibration pages report hiding: the service tools' host in the program.
inline constexpr TModuleRef<ICalibrationPageReturns> CalibrationReturns{};

// Verification protocol form as the main window reaches it: the change event the
// protocol-type key follows, and its place in the state files, where it keeps nothing.
// The program installs the form of service/ in this slot.
class TPerformanceTestBase : public TObject, public IPerformanceTestForm {
 public:
  void SaveToIni(TCustomIniFile*, const std::string&) const {}
  void LoadFromIni(const TCustomIniFile*, const std::string&) {}
};
inline constexpr TModuleRef<TPerformanceTestBase> PerformanceTest{};

// Spur search form as the main window and the factory form reach it: the operator's
// showing and the timed runs that test 7 counts. The program installs the window of
// service/ in this slot.
class ISpurSearchRuns;
class TNeedleTestBase : public TObject, public IServiceModalForm {
 public:
  // Null where no search exists.
  virtual ISpurSearchRuns* SpurRuns() { return nullptr; }
};
inline constexpr TModuleRef<TNeedleTestBase> NeedleTest{};

// Factory acceptance protocol form as the main window reaches it: its two reports. The
// program installs the form of service/ in this slot.
class TFactoryTestBase : public TObject, public IFactoryTestForm {};
inline constexpr TModuleRef<TFactoryTestBase> FactoryTest{};
