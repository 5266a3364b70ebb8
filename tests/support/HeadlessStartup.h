#pragma once
// The start-up options of the program's Qt-free model as the headless suites run it: in
// English, the main window's model on a frame of the test's own with its calibrator host,
// progress and shown channels attached, then the service settings, the performance test's
// stand-in and the channel windows without widgets.

#include <functional>
#include <memory>
#include <string>

#include "calibration/CalibratorHost.h"
#include "core/AppContext.h"
#include "display/model/ShownChannels.h"
#include "engine/sweep/ServiceSettings.h"
#include "program/model/Startup.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"
#include "ui/model/ServiceFormSlots.h"

// The performance test's form where no window exists: the protocol choice alone.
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

// `model` receives the main window's model when it is installed and `aboutOnDestroy`, where
// given, the about box's end; `beforeFormCreate`, where given, runs once the model has its
// frame and before its form is made. No notifier: the program's boxes.
inline TProgramOptions HeadlessModelOptions(IEventLoop& loop, IClock& clock, IOperatorNotifier* notifier,
                                            const std::string& lockFolder, bool demo, IMainFrame& frame,
                                            TMain*& model, std::function<void(TObject*)>* aboutOnDestroy,
                                            std::function<void()> beforeFormCreate = {}) {
  TProgramOptions options;
  options.Loop = &loop;
  options.Clock = &clock;
  options.Notifier = notifier;
  options.English = true;
  options.Demo = demo;
  options.LockFolder = lockFolder;
  options.InstallMain = [&frame, &model, beforeFormCreate = std::move(beforeFormCreate)] {
    TAppContext& context = TAppContext::Instance();
    model = context.Install(std::make_unique<TMain>());
    context.Attach<ICalibratorHost>(model);
    context.Attach<IAdjustProgress>(model);
    context.Attach<IShownChannels>(model);
    model->SetFrame(&frame);
    if (beforeFormCreate) beforeFormCreate();
    model->FormCreate();
  };
  options.InstallRest = [&model, aboutOnDestroy] {
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TServiceSettings>());
    context.Install<TPerformanceTestBase>(std::make_unique<TPerformanceTestStandIn>());
    model->InitViews(aboutOnDestroy);
  };
  return options;
}
