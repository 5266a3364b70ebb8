#pragma once
// The procedure window on the test loop: runs modally as the real one does (the start
// timer's one event, a pump until the modal result is set, a shutdown ending it as
// "Cancel"), keeps what the procedure wrote, and presses "Cancel" when the test asks,
// at a moment of fake time after the window opened.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/EventLoop.h"
#include "service/model/ProcedureWindow.h"

class TFakeProcedureWindow : public IProcedureWindow {
 public:
  explicit TFakeProcedureWindow(IEventLoop& loop) : Loop(loop) {}

  void SetCaption(const std::string& caption) override { FCaption = caption; }
  std::string Caption() const override { return FCaption; }
  void SetMessage(const std::string& text) override {
    FMessage = text;
    Messages.push_back(text);
  }
  std::string Message() const override { return FMessage; }
  int ModalResult() const override { return Result; }
  void SetModalResult(int result) override { Result = result; }

  void RunModal(const std::function<void()>& start) override {
    ++Shows;
    Visible = true;
    Result = ProcedureRunning;
    const TTimerId startTimer = Loop.startTimer(10, false, start);
    TTimerId cancelTimer = 0;
    if (CancelAfterMs >= 0) {
      cancelTimer = Loop.startTimer(CancelAfterMs, false, [this] { Press(ProcedureCancelled); });
    }
    if (Loop.pumpUntil([this] { return Result != ProcedureRunning; }, NoTimeout) != TPumpResult::ConditionMet &&
        Result == ProcedureRunning) {
      Result = ProcedureCancelled;
    }
    Loop.stopTimer(startTimer);
    Loop.stopTimer(cancelTimer);
    Visible = false;
  }

  // The operator's "Cancel" (or Esc, or closing the window).
  void Press(int result) {
    Result = result;
    if (OnPress) OnPress();
  }

  // "Cancel" this long after the window opened; -1 never.
  std::int64_t CancelAfterMs = -1;
  // Runs when "Cancel" is pressed (a test's look at the moment).
  std::function<void()> OnPress;
  int Shows = 0;
  bool Visible = false;
  std::vector<std::string> Messages;

 private:
  IEventLoop& Loop;
  std::string FCaption;
  std::string FMessage;
  int Result = ProcedureRunning;
};
