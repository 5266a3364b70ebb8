#include "ui/Modal.h"

#include <QDialog>

#include "platform/base/EventLoop.h"

int runModal(QDialog& dialog) {
  if (!EventLoop || EventLoop->shuttingDown()) return QDialog::Rejected;
  bool finished = false;
  const QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
  dialog.open();
  const TPumpResult result = EventLoop->pumpUntil([&finished] { return finished; }, NoTimeout);
  QObject::disconnect(done);
  if (result != TPumpResult::ConditionMet) {
    // The program ends (or nothing can ever close the box): the question goes unanswered.
    dialog.setResult(QDialog::Rejected);
    dialog.hide();
    return QDialog::Rejected;
  }
  return dialog.result();
}
