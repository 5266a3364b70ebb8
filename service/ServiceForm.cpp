/*
 * Runs one service procedure inside a small modal window. RunModal resets the result, arms a
 * one-shot timer and enters the modal runner; the timer's event then calls the procedure, which
 * reports through SetMessage and SetModalResult. The button and reject() go through SetModalResult
 * too, so FModalResult is the one record of how the run ended.
 */
#include "service/ServiceForm.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

TServiceForm::TServiceForm(TModalRunner runner, QWidget* owner) : Runner(std::move(runner)), Owner(owner) {
  setObjectName("Service");
  // No border icons: "Cancel" is the way out.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(ClientWidth, ClientHeight);
  lbMessage = new QLabel(this);
  lbMessage->setObjectName("lbMessage");
  lbMessage->setAlignment(Qt::AlignCenter);
  lbMessage->setGeometry(2, 6, ClientWidth - 4, 15);
  btStop = new QPushButton("Cancel", this);
  btStop->setObjectName("btStop");
  btStop->setGeometry((ClientWidth - 75) / 2, 26, 75, 25);
  connect(btStop, &QPushButton::clicked, this, [this] { SetModalResult(ProcedureCancelled); });
}

// The timer's callback captures this, so it must not stay armed once the window is gone.
TServiceForm::~TServiceForm() { StopStartTimer(); }

void TServiceForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

std::string TServiceForm::Caption() const { return windowTitle().toStdString(); }

void TServiceForm::SetMessage(const std::string& text) { lbMessage->setText(QString::fromStdString(text)); }

std::string TServiceForm::Message() const { return lbMessage->text().toStdString(); }

void TServiceForm::SetModalResult(int result) {
  FModalResult = result;
  // The procedure is still inside the start timer's event: the modal runner sees the
  // window finished once that event returns.
  if (result != ProcedureRunning && isVisible()) done(result);
}

void TServiceForm::reject() { SetModalResult(ProcedureCancelled); }

void TServiceForm::StopStartTimer() {
  if (StartTimer != 0 && EventLoop) EventLoop->stopTimer(StartTimer);
  StartTimer = 0;
}

void TServiceForm::RunModal(const std::function<void()>& start) {
  FModalResult = ProcedureRunning;
  setResult(ProcedureRunning);
  if (!EventLoop || EventLoop->shuttingDown() || !Runner) {
    // The procedure is not called in this case, and the caller reads the run as cancelled.
    FModalResult = ProcedureCancelled;
    return;
  }
  StartTimer = EventLoop->startTimer(StartInterval, false, [this, start] {
    // Cleared first because the one-shot timer is spent, so StopStartTimer has no stale id to
    // stop.
    StartTimer = 0;
    start();
  });
  Runner(*this);
  // If the runner came back before the timer fired, the procedure must not start afterwards.
  StopStartTimer();
  // Closed by the program's end (or by anything but a modal result): as "Cancel".
  if (FModalResult == ProcedureRunning) FModalResult = ProcedureCancelled;
  if (isVisible()) hide();
}

void TServiceForm::showEvent(QShowEvent* event) {
  // An owner centred at (500, 400) puts the 259 by 55 window at (500 - 129, 400 - 27) = (371,
  // 373).
  if (Owner) move(Owner->geometry().center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(event);
}
