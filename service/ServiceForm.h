#pragma once
// The window the service procedures run in: a small tool window without a close box,
// centred on the main form, with one line of progress or error text and "Cancel" (modal
// result 2), the only way out. Esc and the window manager's close act as "Cancel". It is
// shown through the program's modal runner, so a shutdown closes it as "Cancel" too; its
// start timer fires once, 10 ms after the showing, and calls the procedure.

#include <QDialog>

#include <functional>
#include <string>

#include "platform/base/EventLoop.h"
#include "service/model/ProcedureWindow.h"

class QLabel;
class QPushButton;

class TServiceForm : public QDialog, public IProcedureWindow {
 public:
  // How the program shows a dialog modally: returns when it closed or the program ends.
  using TModalRunner = std::function<int(QDialog&)>;

  static constexpr int ClientWidth = 259;
  static constexpr int ClientHeight = 55;
  static constexpr int StartInterval = 10;  // ms

  // `owner` is the main form, which the window is centred on (none: where it is).
  TServiceForm(TModalRunner runner, QWidget* owner = nullptr);
  ~TServiceForm() override;

  void SetCaption(const std::string& caption) override;
  std::string Caption() const override;
  void SetMessage(const std::string& text) override;
  std::string Message() const override;
  int ModalResult() const override { return FModalResult; }
  void SetModalResult(int result) override;
  void RunModal(const std::function<void()>& start) override;

  QLabel* lbMessage = nullptr;
  QPushButton* btStop = nullptr;

  // Esc and a close of the window land here.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StopStartTimer();

  TModalRunner Runner;
  QWidget* Owner;
  int FModalResult = ProcedureRunning;
  // StartTimer: armed by RunModal, one event.
  TTimerId StartTimer = 0;
};
