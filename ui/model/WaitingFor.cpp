/*
 * Runs a modal wait by pumping the event loop until a result is set. Each public wait sets the
 * label, arranges for something to call SetModalResult, a repeated timer check or the range's
 * sweep closure, and then enters RunModal. When that returns, the wait takes its timer or closure
 * away again, and only mrOk counts as success.
 */
#include "ui/model/WaitingFor.h"

#include "calibration/Calibrator.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

// The range of channel window `index`, looked up afresh: a pump may have freed it.
TScanRange* RangeOfView(int index) {
  if (!Main || index < 0 || index >= TMain::ViewCount) return nullptr;
  const TChannel* channel = Main->GetChannel(index);
  return channel ? channel->Range : nullptr;
}

}  // namespace

TWaitingFor::~TWaitingFor() { StopCalTimer(); }

void TWaitingFor::SetLabel1(const std::string& text) {
  FLabel1 = text;
  LabelChanged();
}

void TWaitingFor::StopCalTimer() {
  // The timer's closure holds this object, so the timer must not outlive it; the destructor comes
  // here too.
  if (CalTimer != 0 && EventLoop) EventLoop->stopTimer(CalTimer);
  CalTimer = 0;
}

int TWaitingFor::RunModal() {
  // A result left from the previous wait would end this one at once.
  ModalResult = mrNone;
  Showing = true;
  const int result = ShowModal();
  Showing = false;
  return result;
}

int TWaitingFor::ShowModal() {
  if (!EventLoop) return mrCancel;
  const TPumpResult pumped = EventLoop->pumpUntil([this] { return ModalResult != mrNone; }, NoTimeout);
  return pumped == TPumpResult::ConditionMet ? ModalResult : static_cast<int>(mrCancel);
}

void TWaitingFor::SetModalResult(int result) {
  ModalResult = result;
  // Outside a shown wait the result is only stored, and the next RunModal clears it.
  if (Showing && result != mrNone) CloseModal(result);
}

bool TWaitingFor::WaitForCalibration() {
  SetLabel1(Translated("Calibration in Progress..."));
  if (EventLoop) CalTimer = EventLoop->startTimer(CalTimerMs, true, [this] { CalTimerTimer(); });
  const int result = RunModal();
  StopCalTimer();
  return result == mrOk;
}

void TWaitingFor::CalTimerTimer() {
  const TCalibrator* calibrator = Main ? Main->Calibrator.get() : nullptr;
  // State 1 keeps the wait going; any other state, or no calibrator at all, ends it as done.
  if (!calibrator || calibrator->State != 1) SetModalResult(mrOk);
}

bool TWaitingFor::WaitForMeasurement() {
  SetLabel1(Translated("Measurement in Progress..."));
  // Kept for the whole wait, since the active channel may change while the loop runs and the
  // closure must come off the range it was put on.
  const int index = Main ? Main->ActiveViewIndex : -1;
  TScanRange* range = RangeOfView(index);
  if (!range) return false;
  range->RequestRestart();
  range->OnSweepComplete = [this](TObject*) { SetModalResult(mrOk); };
  const int result = RunModal();
  // The hooked range, whichever channel is active now.
  if (TScanRange* hooked = RangeOfView(index)) hooked->OnSweepComplete = nullptr;
  return result == mrOk;
}
