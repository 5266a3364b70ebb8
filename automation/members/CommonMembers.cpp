// The instrument-wide nodes: the IEEE 488.2 commands the program itself carries out, the
// channel's INITiate, TRIGger:SEQuence and OUTPut. The scanner is found anew at every call
// and, in SINGle's wait, at every look at its condition: shutdown may free it meanwhile.

#include <memory>

#include "automation/CommandErrors.h"
#include "automation/Gpib.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/EventLoop.h"
#include "platform/base/OwnStack.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* Common = "ISCPI_IEEE4882";
constexpr const char* Sequence = "ISCPI_TRIGger_SEQuence";

TScanner* FindScanner() {
  TScannerModule* module = ScannerModule.get();
  return module ? module->Scanner.get() : nullptr;
}

TScanner& ProgramScanner() {
  TScanner* scanner = FindScanner();
  if (!scanner) Raise(CommandError::ExecutionError);
  return *scanner;
}

// Both software triggers: the checks, then the trigger. The scanner may wait for a trigger
// while nothing can sweep (no instrument yet, one loading or settling, one pulled or
// refused); such a trigger starts nothing, and answering success would hand the client
// the placeholders as its measurement.
TScanner& TriggeredScanner() {
  TScanner& scanner = ProgramScanner();
  if (scanner.TriggerState != TTriggerState::Waiting) Raise(CommandError::NotInTriggerWait);
  if (scanner.TriggerSource == TTriggerSource::External) Raise(CommandError::InvalidTriggerSource);
  if (!scanner.Trigger()) Raise(CommandError::HardwareNotReady);
  return scanner;
}

// Triggers and parks until the cycle it started has ended, then says how the scanner
// recorded that end. Only the cycle's record is kept across the wait; it outlives the
// scanner. Success means that cycle was measured, or measured again at once with its
// set-up kept (the trigger source alone changed to internal): the data a client reads next
// are then that set-up's sweep. Any other end fails, since what the client reads next would
// not be the sweep it asked for.
void TriggerAndWait() {
  std::shared_ptr<const TSweepCycle> cycle = TriggeredScanner().GetCycle();
  IEventLoop* loop = EventLoop.get();
  if (!loop) Raise(CommandError::ExecutionError);
  const auto ended = [&cycle] {
    while (cycle->End == TCycleEnd::Remeasured && cycle->Next) cycle = cycle->Next;
    return cycle->End != TCycleEnd::Open && cycle->End != TCycleEnd::Remeasured;
  };
  ParkUntil(*loop, [&ended] { return ended() || !FindScanner(); }, NoTimeout);
  ended();
  if (cycle->End == TCycleEnd::Measured) return;
  if (!FindScanner() || loop->shuttingDown()) Raise(CommandError::ExecutionError);
  switch (cycle->End) {
    case TCycleEnd::Lost:
      Raise(CommandError::HardwareLostSweep);
    case TCycleEnd::Aborted:
      Raise(CommandError::SweepAborted);
    case TCycleEnd::StartedAnew:
      Raise(CommandError::SweepStartedAnew);
    default:
      Raise(CommandError::ExecutionError);
  }
}

void Reset() {
  TMain& main = MainModel();
  main.Preset();
  // The count the preset left; channels beyond it keep the preset's mode.
  for (int ch = 0; ch < main.ChannelCount; ++ch) {
    TNode node;
    node.Capture(ch);
    NodeRange(node).SetTriggerMode(TTriggerMode::Hold);
  }
}

Variant Done() { return Variant(); }

}  // namespace

void RegisterCommonMembers(TMemberTable& table) {
  // ---- IEEE 488.2.
  table.Get(Common, "IDN", [](const TNode&, TArgs) {
    TDevice* device = Device.get();
    if (!device) Raise(CommandError::ExecutionError);
    return Variant(device->GetIdentification());
  });
  table.Method(Common, "RST", [](const TNode&, TArgs) {
    Reset();
    return Done();
  });
  // The bus trigger: it triggers only the bus source, and one that starts no sweep leaves
  // the error TRIGger:IMMediate leaves in the same state, as IEEE 488.2 has an ignored
  // trigger reported; answered silently, a script would read placeholders as its sweep.
  table.Method(Common, "TRG", [](const TNode&, TArgs) {
    const TScanner& scanner = ProgramScanner();
    if (scanner.TriggerState == TTriggerState::Waiting && scanner.TriggerSource != TTriggerSource::Bus)
      Raise(CommandError::TriggerSourceNotBus);
    TriggeredScanner();
    return Done();
  });
  table.Method(Common, "WAI", [](const TNode&, TArgs) { return Done(); });
  table.Method(Common, "CLS", [](const TNode&, TArgs) {
    if (TGPIB* gpib = ProgramGpib()) gpib->ClearStatusEvents();
    return Done();
  });

  // ---- INITiate of a channel.
  table.Get("ISCPI_INITiate", "CONTinuous", [](const TNode& node, TArgs) {
    return Variant(NodeRange(node).TriggerMode == TTriggerMode::Continuous);
  });
  table.Put("ISCPI_INITiate", "CONTinuous", [](const TNode& node, TArgs args) {
    NodeRange(node).SetTriggerMode(VariantToBool(args[0]) ? TTriggerMode::Continuous : TTriggerMode::Hold);
    return Done();
  });
  table.Method("ISCPI_INITiate", "IMMediate", [](const TNode& node, TArgs) {
    TScanRange& range = NodeRange(node);
    if (range.TriggerMode != TTriggerMode::Hold) Raise(CommandError::InitIgnored);
    range.SetTriggerMode(TTriggerMode::Single);
    return Done();
  });

  // ---- TRIGger:SEQuence.
  table.Get(Sequence, "SOURce", [](const TNode&, TArgs) { return Variant(ProgramScanner().GetTriggerSourceText()); });
  table.Put(Sequence, "SOURce", [](const TNode&, TArgs args) {
    ProgramScanner().SetTriggerSourceText(args[0].asString());
    return Done();
  });
  table.Method(Sequence, "IMMediate", [](const TNode&, TArgs) {
    TriggeredScanner();
    return Done();
  });
  table.Method(
      Sequence, "SINGle",
      [](const TNode&, TArgs) {
        TriggerAndWait();
        return Done();
      },
      TMemberWaits::Yes);

  // ---- OUTPut.
  table.Get("ISCPI_OUTPut", "STATe", [](const TNode&, TArgs) { return Variant(ProgramScanner().RFOut != 0); });
  table.Put("ISCPI_OUTPut", "STATe", [](const TNode&, TArgs args) {
    ProgramScanner().SetRFOut(VariantToBool(args[0]) ? 1 : 0);
    return Done();
  });
}
