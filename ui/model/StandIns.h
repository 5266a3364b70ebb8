#pragma once
// Places in the start-up order whose forms come with later work: each a class of its own
// in its slot, so the order, the wiring and the shutdown are complete now, and the start-up
// trace marks them. Each holds only what the main window already reaches of it.

#include <functional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/sweep/ServiceSettings.h"
#include "ui/model/PrintServices.h"
// The wait and the keyboard hint live in headers of their own; what reached them here still does.
#include "ui/model/OSKContext.h"
#include "ui/model/WaitingFor.h"
#include "ui/model/keys/ServiceForms.h"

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

// Where no window exists (the headless model, its tests and benchmarks): the choice alone.
class TPerformanceTestStandIn : public TPerformanceTestBase {
 public:
  bool Primary() const override { return FPrimary; }
  void SetPrimary(bool primary) override {
    if (FPrimary == primary) return;
    FPrimary = primary;
    if (OnChange) OnChange(this);
  }
  void NewReport() override {}
  void OpenReport(const std::string&) override {}

 private:
  bool FPrimary = true;
};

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

// Where no window exists: the key does nothing, test 7 measures nothing.
class TNeedleTestStandIn : public TNeedleTestBase {
 public:
  void ShowModal() override {}
};

// Factory acceptance protocol form as the main window reaches it: its two reports. The
// program installs the form of service/ in this slot.
class TFactoryTestBase : public TObject, public IFactoryTestForm {};
inline constexpr TModuleRef<TFactoryTestBase> FactoryTest{};

// Where no window exists: the keys do nothing.
class TFactoryTestStandIn : public TFactoryTestBase {
 public:
  void NewReport() override {}
  void OpenReport(const std::string&) override {}
};

