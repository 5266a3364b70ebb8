/*
 * Runs the wait dialog and reduces every ending to mrOk or mrCancel. ShowModal blocks in the modal
 * runner until the dialog is done; CloseModal finishes it from the program's side, and the button
 * asks for mrCancel through SetModalResult.
 */
#include "ui/WaitingForForm.h"

#include <QLabel>
#include <QPushButton>

#include "controls/TranslateComponent.h"
#include "core/Lang.h"
#include "ui/MainForm.h"
#include "ui/Modal.h"

TWaitingForForm::TWaitingForForm() {
  setObjectName("WaitingFor");
  setWindowTitle(QString::fromUtf8(LangText("Waiting", "Ожидание")));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(FormWidth, FormHeight);
  Label1Widget = new QLabel(this);
  Label1Widget->setObjectName("Label1");
  Label1Widget->setAlignment(Qt::AlignCenter);
  Label1Widget->setGeometry(2, 8, 289, 15);
  btCancel = new QPushButton("Cancel", this);
  btCancel->setObjectName("btCancel");
  // Centres the button: (293 - 75) / 2 = 109 pixels from the left.
  btCancel->setGeometry((FormWidth - 75) / 2, 32, 75, 25);
  connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // Comes last, once the child widgets and their English captions exist.
  TranslateComponent(this);
}

int TWaitingForForm::ShowModal() {
  // A close of the window or Escape ends the wait as "Cancel".
  return runModal(*this) == QDialog::Accepted ? static_cast<int>(mrOk) : static_cast<int>(mrCancel);
}

// Any result other than mrOk becomes Rejected, which ShowModal reports as mrCancel.
void TWaitingForForm::CloseModal(int result) { done(result == mrOk ? QDialog::Accepted : QDialog::Rejected); }

void TWaitingForForm::LabelChanged() { Label1Widget->setText(QString::fromStdString(Label1())); }

// The move precedes the base handler, because QDialog picks a position itself for a dialog that
// has not been moved.
void TWaitingForForm::showEvent(QShowEvent* event) {
  // Centred on the main window, its owner.
  if (const TMainForm* owner = MainForm.get()) {
    move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(event);
}
