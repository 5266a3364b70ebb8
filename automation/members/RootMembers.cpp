// The root objects: IKvezo716 (SCPI, Application, NAME, Ready) and ISCPI's ABORt. Their node
// getters come with the tree's shape.

#include "automation/Abort.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "core/AppContext.h"
#include "display/model/View.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/EventLoop.h"
#include "platform/base/OwnStack.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

TScanner* ProgramScanner() {
  TScannerModule* module = ScannerModule.get();
  return module ? module->Scanner.get() : nullptr;
}

TScanRange* ShownRange(int channel) {
  TNode node;
  node.Capture(channel);
  return NodeChannel(node).Range;
}

// The serial number comes with the instrument. A script's first NAME ? right after the
// start would find it still on its way (probed, its firmware loading): it parks until the
// instrument is known, as the bridge's first *IDN? does, so that a serial that is empty
// means no instrument. Known is the session being up, not the end of its settle: the
// serial is there then. Where none can arrive it is answered at once.
constexpr std::int64_t NameArrivalWaitMs = 30'000;

void WaitForAnArrivingInstrument() {
  IEventLoop* loop = EventLoop.get();
  const auto arriving = [] {
    const TScanner* scanner = ProgramScanner();
    return scanner != nullptr && !scanner->InstrumentKnown() && scanner->InstrumentArriving();
  };
  if (loop && arriving()) ParkUntil(*loop, [&arriving] { return !arriving(); }, NameArrivalWaitMs);
}

}  // namespace

void RunAbort(IAbortTarget& target) {
  target.Abort();
  const int count = target.ChannelCount();
  for (int channel = 0; channel < count; ++channel)
    if (target.TriggerMode(channel) == TTriggerMode::Single)
      target.SetTriggerMode(channel, TTriggerMode::Hold);
  target.StartSweepCycle();
}

void TModelAbortTarget::Abort() {
  if (TScanner* scanner = ProgramScanner()) scanner->Abort(TCycleEnd::Aborted);
}
int TModelAbortTarget::ChannelCount() const { return ShownChannelCount(); }
TTriggerMode TModelAbortTarget::TriggerMode(int channel) const {
  TScanRange* range = ShownRange(channel);
  return range ? range->TriggerMode : TTriggerMode::Hold;
}
void TModelAbortTarget::SetTriggerMode(int channel, TTriggerMode mode) {
  if (TScanRange* range = ShownRange(channel)) range->SetTriggerMode(mode);
}
void TModelAbortTarget::StartSweepCycle() {
  if (TScanner* scanner = ProgramScanner()) scanner->StartSweepCycle();
}

void RegisterRootMembers(TMemberTable& table) {
  table.Get(
      "IKvezo716", "NAME",
      [](const TNode&, TArgs) {
        WaitForAnArrivingInstrument();
        TDevice* device = Device.get();
        return Variant(device ? device->GetIdentification() : std::string());
      },
      TMemberWaits::Yes);
  table.Get("IKvezo716", "Ready", [](const TNode&, TArgs) {
    TScanner* scanner = ProgramScanner();
    return Variant(scanner != nullptr && scanner->Active != 0);
  });
  table.Method("ISCPI", "ABORt", [](const TNode&, TArgs) {
    TModelAbortTarget target;
    RunAbort(target);
    return Variant();
  });
}
