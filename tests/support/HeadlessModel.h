#pragma once
// The program's Qt-free model without a window, for the automation server's tests and
// every node issue after it: the data modules in the program's start-up order with the
// demo instrument on the session's threads, the manual event loop and the fake clock, the
// main window's model with sixteen channel windows that have no widgets. The session is
// opened by DelayInit like the program's; PumpUntilReady waits for the instrument.

#include <array>
#include <memory>
#include <string>

#include "calibration/CalibratorHost.h"
#include "core/AppContext.h"
#include "display/model/ShownChannels.h"
#include "display/model/View.h"
#include "program/model/Startup.h"
#include "tests/support/HeadlessFrame.h"
#include "tests/support/HeadlessStartup.h"
#include "tests/support/SweepContext.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"
#include "ui/model/ServiceFormSlots.h"

class THeadlessModel : public TSweepContext {
 public:
  // The whole start-up; `demo` puts the demo instrument on the link.
  explicit THeadlessModel(bool demo = true) {
    Scanner = &InstallProgram(
        HeadlessModelOptions(Loop, Clock, &Notifier, LockFolder(), demo, Frame, Model, &AboutOnDestroy));
  }
  ~THeadlessModel() {
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
  }
  THeadlessModel(const THeadlessModel&) = delete;
  THeadlessModel& operator=(const THeadlessModel&) = delete;

  // Pumps until the model shows the instrument ready.
  bool PumpUntilReady() {
    return PumpUntil([this] { return Model->Panel(TStatusPanel::Ready).Text == "Ready"; });
  }
  TChannel& Channel(int index) const { return *Model->GetChannel(index); }

  THeadlessFrame Frame;
  TMain* Model = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
};
