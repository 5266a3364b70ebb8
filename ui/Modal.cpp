#include "ui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "platform/base/EventLoop.h"
#include "ui/MainForm.h"

namespace {

// The dialogs waiting in runModal, the innermost last: a dialog opened while one of them
// waits was opened from it.
std::vector<QPointer<QDialog>> Waiting;

QWidget* OwnerOf(QDialog& dialog) {
  for (auto it = Waiting.rbegin(); it != Waiting.rend(); ++it) {
    if (*it && *it != &dialog && (*it)->isVisible()) return *it;
  }
  if (QWidget* parent = dialog.parentWidget()) return parent->window();
  QWidget* active = QApplication::activeWindow();
  return active != &dialog ? active : nullptr;
}

// A window manager keeps a stay-on-top window (the print preview) above every ordinary
// one, a dialog it opens included, so the dialog shares the owner's layer for as long as
// it is open; the transient link keeps it above the owner within the layer.
class TAboveOwner {
 public:
  TAboveOwner(QDialog& dialog, QWidget* owner) : Dialog(dialog) {
    if (!owner || !owner->isVisible()) return;
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        !dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
      AddedOnTop = true;
    }
    Owner = owner->windowHandle();
    Link();
  }
  ~TAboveOwner() {
    if (AddedOnTop) Dialog.setWindowFlag(Qt::WindowStaysOnTopHint, false);
  }
  // Showing a parentless widget may set its own transient parent; ours wins.
  void Link() {
    if (!Owner) return;
    Dialog.winId();
    if (QWindow* window = Dialog.windowHandle(); window && window != Owner) window->setTransientParent(Owner);
  }

 private:
  QDialog& Dialog;
  QPointer<QWindow> Owner;
  bool AddedOnTop = false;
};

}  // namespace

int runModal(QDialog& dialog) {
  if (!EventLoop || EventLoop->shuttingDown()) return QDialog::Rejected;
  bool finished = false;
  const QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
  TAboveOwner above(dialog, OwnerOf(dialog));
  Waiting.emplace_back(&dialog);
  dialog.open();
  above.Link();
  dialog.raise();
  dialog.activateWindow();
  const TPumpResult result = EventLoop->pumpUntil([&finished] { return finished; }, NoTimeout);
  Waiting.pop_back();
  QObject::disconnect(done);
  // The window system gives the keyboard back to the widget that had it; while the box
  // was open the program may have hidden, disabled or covered that one.
  if (Waiting.empty() && MainForm) MainForm->KeyboardAfterBox();
  if (result != TPumpResult::ConditionMet) {
    // The program ends (or nothing can ever close the box): the question goes unanswered.
    dialog.setResult(QDialog::Rejected);
    dialog.hide();
    return QDialog::Rejected;
  }
  return dialog.result();
}
