/*
 * Connects the service pages to the service settings, the service procedures, the power module and
 * the test forms. Keys that hold a setting read and write the settings object through small
 * helpers, and the remaining ones start a procedure or open a form or report. These targets are
 * held by pointers that may be null, so they are looked up at each press: without its target a
 * getter answers 0 and an action does nothing. The registration function at the end joins the
 * handlers to their keys.
 */
#include "ui/model/keys/ServiceKeys.h"

#include "engine/power/PowerModule.h"
#include "engine/sweep/ServiceSettings.h"
#include "ui/model/Main.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The pointer is fetched for each edit and not kept, and without settings the edit is silently
// skipped.
template <class Edit>
void EditService(Edit edit) {
  if (TServiceSettings* service = Service.get()) edit(*service);
}

// Takes a pointer to an int field, so the four attenuator and DAC values can share it. The int
// widens to double because value keys work in doubles; settings of another type have getters that
// test the pointer themselves.
double ReadService(int TServiceSettings::*field) {
  const TServiceSettings* service = Service.get();
  return service ? service->*field : 0.0;
}

// The context's own services, else the program's forms.
IServiceProcedures* Procedures(const KeyContext& context) {
  return context.ServiceForms.Procedures ? context.ServiceForms.Procedures : ServiceForm.get();
}
// The result can still be null when neither source has a form, so callers test it.
IPerformanceTestForm* PerformanceForm(const KeyContext& context) {
  return context.ServiceForms.PerformanceTest ? context.ServiceForms.PerformanceTest : PerformanceTest.get();
}
IFactoryTestForm* FactoryForm(const KeyContext& context) {
  return context.ServiceForms.FactoryTest ? context.ServiceForms.FactoryTest : FactoryTest.get();
}

// Runs the action before returning, so lambdas passed in may capture local variables by reference.
template <class Run>
void RunProcedure(KeyContext& context, Run run) {
  if (IServiceProcedures* procedures = Procedures(context)) run(*procedures);
}

// Accepts null, which lets callers pass a slot straight from the context without testing it.
void ShowForm(IServiceModalForm* form) {
  if (form) form->ShowModal();
}

}  // namespace

// --- Service Functions ---------------------------------------------------------------------------

void btDeviceInfoClick(KeyContext&, KeyId) {
  if (const TPowerModule* module = PowerModule.get()) module->ShowEepromInfo();
}

// This form comes from the context alone; unlike the needle test below, it has no program-wide
// form to fall back on.
void btTuneSynt716Click(KeyContext& context, KeyId) { ShowForm(context.ServiceForms.Synt716); }
void btNeedleTestClick(KeyContext& context, KeyId) {
  ShowForm(context.ServiceForms.NeedleTest ? context.ServiceForms.NeedleTest : NeedleTest.get());
}

void btPointTimingsClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetPointTimings(!s.PointTimings); });
}

// --- Attenuator Control --------------------------------------------------------------------------

void btAttControlClick(KeyContext&, KeyId) {
  // Comparing with 0 gives the opposite state for any stored number: 0 asks for on, while 1 or any
  // other value asks for off. The meander, ramp and DDS sweep keys switch in the same way.
  EditService([](TServiceSettings& s) { s.SetAttControl(s.AttControl == 0); });
}

double btStepAttGetValue(KeyContext&, KeyId) { return ReadService(&TServiceSettings::StepAtt); }
void btStepAttSetValue(KeyContext&, KeyId, double value) {
  // The key delivers a double while the field is an int, so the value goes through TruncatedValue
  // first. The handler applies no limits of its own.
  EditService([value](TServiceSettings& s) { s.SetStepAtt(TruncatedValue(value)); });
}
double btStepAtt2GetValue(KeyContext&, KeyId) { return ReadService(&TServiceSettings::StepAtt2); }
void btStepAtt2SetValue(KeyContext&, KeyId, double value) {
  EditService([value](TServiceSettings& s) { s.SetStepAtt2(TruncatedValue(value)); });
}
double btDACCodeGetValue(KeyContext&, KeyId) { return ReadService(&TServiceSettings::DACCode); }
void btDACCodeSetValue(KeyContext&, KeyId, double value) {
  EditService([value](TServiceSettings& s) { s.SetDACCode(TruncatedValue(value)); });
}
double btDACCode2GetValue(KeyContext&, KeyId) { return ReadService(&TServiceSettings::DACCode2); }
void btDACCode2SetValue(KeyContext&, KeyId, double value) {
  EditService([value](TServiceSettings& s) { s.SetDACCode2(TruncatedValue(value)); });
}

// Shared by the two attenuator and two DAC keys. It changes only the value passed by reference;
// the settings are written by the key's set handler.
void btStepAttIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btStepMeanderClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetStepMeander(s.StepMeander == 0); });
}
void btStepRampClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetStepRamp(s.StepRamp == 0); });
}
void btDACMeanderClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetDACMeander(s.DACMeander == 0); });
}
void btDACRampClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetDACRamp(s.DACRamp == 0); });
}

// --- Power Calibration (factory) -----------------------------------------------------------------

void btPwrTunPortClick(KeyContext&, KeyId) {
  // The setter keeps the low bit, so the next port number alternates.
  EditService([](TServiceSettings& s) { s.SetPwrTunPort(s.PwrTunPort + 1); });
}

void btFactoryPwrCalClick(KeyContext& context, KeyId) {
  // The procedure object may come from the context or from the program's form; RunProcedure makes
  // that choice for this key and the other procedure keys.
  RunProcedure(context, [](IServiceProcedures& p) { p.FactoryPowerCal(); });
}

double btTestLevelGetValue(KeyContext&, KeyId) {
  // Read directly because ReadService accepts int fields only.
  const TServiceSettings* service = Service.get();
  return service ? service->TestLevel : 0.0;
}
void btTestLevelSetValue(KeyContext&, KeyId, double dbm) {
  // The level is passed on without truncation, so a fractional level such as -10.5 reaches the
  // setter intact, unlike the attenuator and DAC values.
  EditService([dbm](TServiceSettings& s) { s.SetTestLevel(dbm); });
}
void btTestLevelIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btCalTestLevelClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.CalibrateTestLevel(); });
}
void btRCompresClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.MeasureRCompression(); });
}
void btTCompressClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.MeasureTCompression(); });
}
void btPowerMinimumClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.MeasurePowerMinimum(); });
}

// --- System Calibration --------------------------------------------------------------------------

void btFactoryF2CalClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.FactoryF2Cal(); });
}
void btWritePortCalClick(KeyContext& context, KeyId) {
  RunProcedure(context, [](IServiceProcedures& p) { p.WritePortCal(); });
}

// --- Adapter Measure -----------------------------------------------------------------------------

double btAdapterDelayGetValue(KeyContext&, KeyId) {
  // Same pattern as the test level: a direct read, with 0 when there are no settings.
  const TServiceSettings* service = Service.get();
  return service ? service->AdapterDelay : 0.0;
}
void btAdapterDelaySetValue(KeyContext&, KeyId, double seconds) {
  EditService([seconds](TServiceSettings& s) { s.SetAdapterDelay(seconds); });
}

void btAdapterCalibrateClick(KeyContext& context, KeyId) {
  // Starts what the page's title button stops; the pair must stay matched if either procedure is
  // replaced.
  RunProcedure(context, [](IServiceProcedures& p) { p.StartAdapterMeasure(); });
}

void bbAdapterMeasureTopButtonClick(KeyContext& context, PageId) {
  // The measurement is stopped before the page is left, so it does not go on behind the service
  // page. The page changes even when there is no procedure object to stop.
  RunProcedure(context, [](IServiceProcedures& p) { p.StopAdapterMeasure(); });
  context.SetTopmost(PageId::bbService);
}

void btAdapterApplySaveClick(KeyContext& context, KeyId) {
  // The save refuses a file a fixture network reads: the dialog asks no question about it.
  RunFileKeyRow(
      context, TFileKeyRow::AdapterApplySave,
      [](KeyContext& c, const std::string& path) {
        // Capturing the path by reference holds because RunProcedure calls the lambda before it
        // returns.
        RunProcedure(c, [&path](IServiceProcedures& p) { p.ApplySaveAdapter(path); });
      },
      [&main = context.Main](const std::string& path) {
        // The null range and the port of -1 except nobody, so a file read by any fixture network
        // is refused.
        return !main.FixtureFileUser(path, nullptr, false, -1).empty();
      });
}

// --- DDS Sweep -----------------------------------------------------------------------------------

void btDDSSweepClick(KeyContext&, KeyId) {
  EditService([](TServiceSettings& s) { s.SetDDSSweep(s.DDSSweep == 0); });
}

double btDDSminGetValue(KeyContext&, KeyId) {
  const TServiceSettings* service = Service.get();
  return service ? service->DDSmin : 0.0;
}
void btDDSminSetValue(KeyContext&, KeyId, double mhz) {
  // Each sweep limit goes to its own setter as entered, and the handlers do not compare the two.
  EditService([mhz](TServiceSettings& s) { s.SetDDSmin(mhz); });
}
double btDDSmaxGetValue(KeyContext&, KeyId) {
  const TServiceSettings* service = Service.get();
  return service ? service->DDSmax : 0.0;
}
void btDDSmaxSetValue(KeyContext&, KeyId, double mhz) {
  EditService([mhz](TServiceSettings& s) { s.SetDDSmax(mhz); });
}

// --- Performance Test and Factory Test -----------------------------------------------------------

void btPerfTypeClick(KeyContext& context, KeyId) {
  // The form itself keeps the test type, so the new value is the opposite of what it reports now.
  if (IPerformanceTestForm* form = PerformanceForm(context)) form->SetPrimary(!form->Primary());
}
void btNewPerfReportClick(KeyContext& context, KeyId) {
  if (IPerformanceTestForm* form = PerformanceForm(context)) form->NewReport();
}
void btOpenPerfReportClick(KeyContext& context, KeyId) {
  RunFileKeyRow(context, TFileKeyRow::OpenPerfReport, [](KeyContext& c, const std::string& path) {
    // The form is looked up after the file has been chosen, using the context given to the
    // callback.
    if (IPerformanceTestForm* form = PerformanceForm(c)) form->OpenReport(path);
  });
}
void btNewFactoryTestClick(KeyContext& context, KeyId) {
  if (IFactoryTestForm* form = FactoryForm(context)) form->NewReport();
}
void btOpenFactoryTestClick(KeyContext& context, KeyId) {
  RunFileKeyRow(context, TFileKeyRow::OpenFactoryTest, [](KeyContext& c, const std::string& path) {
    // Same order as for the performance report: first the path, then the form.
    if (IFactoryTestForm* form = FactoryForm(c)) form->OpenReport(path);
  });
}

void RegisterServiceKeys(TKeyBindings& bindings) {
  bindings.BindClicks({
      {KeyId::btDeviceInfo, btDeviceInfoClick},
      {KeyId::btTuneSynt716, btTuneSynt716Click},
      {KeyId::btNeedleTest, btNeedleTestClick},
      {KeyId::btPointTimings, btPointTimingsClick},
      {KeyId::btAttControl, btAttControlClick},
      {KeyId::btStepMeander, btStepMeanderClick},
      {KeyId::btStepRamp, btStepRampClick},
      {KeyId::btDACMeander, btDACMeanderClick},
      {KeyId::btDACRamp, btDACRampClick},
      {KeyId::btPwrTunPort, btPwrTunPortClick},
      {KeyId::btFactoryPwrCal, btFactoryPwrCalClick},
      {KeyId::btCalTestLevel, btCalTestLevelClick},
      {KeyId::btRCompres, btRCompresClick},
      {KeyId::btTCompress, btTCompressClick},
      {KeyId::btPowerMinimum, btPowerMinimumClick},
      {KeyId::btFactoryF2Cal, btFactoryF2CalClick},
      {KeyId::btWritePortCal, btWritePortCalClick},
      {KeyId::btAdapterCalibrate, btAdapterCalibrateClick},
      {KeyId::btAdapterApplySave, btAdapterApplySaveClick},
      {KeyId::btPerfType, btPerfTypeClick},
      {KeyId::btNewPerfReport, btNewPerfReportClick},
      {KeyId::btOpenPerfReport, btOpenPerfReportClick},
      {KeyId::btNewFactoryTest, btNewFactoryTestClick},
      {KeyId::btOpenFactoryTest, btOpenFactoryTestClick},
      {KeyId::btDDSSweep, btDDSSweepClick},
  });
  // The triple is getter, setter and increment. These four keys differ in their first two handlers
  // and share the third, so a change to that step affects them all.
  bindings.BindValue(KeyId::btStepAtt, {btStepAttGetValue, btStepAttSetValue, btStepAttIncrement});
  bindings.BindValue(KeyId::btStepAtt2, {btStepAtt2GetValue, btStepAtt2SetValue, btStepAttIncrement});
  bindings.BindValue(KeyId::btDACCode, {btDACCodeGetValue, btDACCodeSetValue, btStepAttIncrement});
  bindings.BindValue(KeyId::btDACCode2, {btDACCode2GetValue, btDACCode2SetValue, btStepAttIncrement});
  bindings.BindValue(KeyId::btTestLevel, {btTestLevelGetValue, btTestLevelSetValue, btTestLevelIncrement});
  // No increment handler is given here or for the two DDS limits, so stepping them is left to the
  // key.
  bindings.BindValue(KeyId::btAdapterDelay, {btAdapterDelayGetValue, btAdapterDelaySetValue});
  // Bound to the page and not to a key, since the press comes from the page's title button.
  bindings.BindTitleClick(PageId::bbAdapterMeasure, bbAdapterMeasureTopButtonClick);
  bindings.BindValue(KeyId::btDDSmin, {btDDSminGetValue, btDDSminSetValue});
  bindings.BindValue(KeyId::btDDSmax, {btDDSmaxGetValue, btDDSmaxSetValue});
}
