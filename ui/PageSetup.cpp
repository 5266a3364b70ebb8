/*
 * Builds the dialog and keeps its margin edits and the current printer in step. The edits' texts
 * are the margins: the getters parse them on demand, and CheckMargin rewrites them as they are
 * left, while Accepted keeps the last good text of each. Orientation goes to the printer on a
 * click and again on acceptance, and Update reads it back along with the name. The margins are
 * checked again after a click on an orientation or the printer button, since the smallest allowed
 * margin comes from the printer's metrics.
 */
#include "ui/PageSetup.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/TranslateComponent.h"
#include "ui/Modal.h"
#include "ui/Printer.h"
#include "ui/model/PrintLayout.h"

namespace {

constexpr int Horizontal = 1;  // the tag of the left and right edits

QFont FormFont() {
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  return font;
}

}  // namespace

TPageSetupFrm::TPageSetupFrm(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("PageSetupFrm");
  setWindowTitle("Page Setup");
  setFont(FormFont());
  auto* layout = new QVBoxLayout(this);

  auto* printer = new QGroupBox(" Printer ", this);
  auto* printerRow = new QHBoxLayout(printer);
  printerRow->addWidget(new QLabel("Name:", printer));
  stPrinterName = new QLabel(printer);
  stPrinterName->setObjectName("stPrinterName");
  printerRow->addWidget(stPrinterName, 1);
  btPrinter = new QPushButton("Setup...", printer);
  btPrinter->setObjectName("btPrinter");
  printerRow->addWidget(btPrinter);
  layout->addWidget(printer);

  auto* orientation = new QGroupBox(" Orientation ", this);
  auto* orientationRow = new QHBoxLayout(orientation);
  rbPortrait = new QRadioButton("Portrait", orientation);
  rbPortrait->setObjectName("rbPortrait");
  rbPortrait->setChecked(true);
  rbLandscape = new QRadioButton("Landscape", orientation);
  rbLandscape->setObjectName("rbLandscape");
  orientationRow->addWidget(rbPortrait);
  orientationRow->addWidget(rbLandscape);
  layout->addWidget(orientation);

  auto* margins = new QGroupBox(" Margins (mm)", this);
  auto* grid = new QGridLayout(margins);
  const char* captions[] = {"Left:", "Right:", "Top:", "Bottom:"};
  const char* names[] = {"edLeftMargin", "edRightMargin", "edTopMargin", "edBottomMargin"};
  // The same order as Edits(), because IndexOf finds the place in Accepted through that list.
  QLineEdit** edits[] = {&edLeftMargin, &edRightMargin, &edTopMargin, &edBottomMargin};
  for (int i = 0; i < 4; ++i) {
    QLineEdit* edit = new QLineEdit("20", margins);
    edit->setObjectName(names[i]);
    edit->setProperty("Tag", i < 2 ? Horizontal : 0);
    edit->installEventFilter(this);
    *edits[i] = edit;
    Accepted[static_cast<std::size_t>(i)] = edit->text();
    // Two margins to a row, each a caption and an edit: i = 3 gives row 1, with the caption in
    // column 2 and the edit in column 3.
    grid->addWidget(new QLabel(captions[i], margins), i / 2, (i % 2) * 2);
    grid->addWidget(edit, i / 2, (i % 2) * 2 + 1);
  }
  layout->addWidget(margins);

  auto* buttons = new QHBoxLayout;
  ButtonApply = new QPushButton("Apply", this);
  ButtonApply->setObjectName("ButtonApply");
  ButtonApply->setDefault(true);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch(1);
  buttons->addWidget(ButtonApply);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  connect(ButtonApply, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(btPrinter, &QPushButton::clicked, this, [this] { btPrinterClick(); });
  // clicked is not emitted by setChecked(), so Update can set the buttons without writing back to
  // the printer.
  connect(rbPortrait, &QRadioButton::clicked, this, [this] { rbPortraitClick(); });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] { rbPortraitClick(); });
  RunPrintDialog = [this](QPrinter& target) {
    QPrintDialog dialog(&target, this);
    return runModal(dialog);
  };
  TranslateComponent(this);
}

// Gives 4, the number of edits, for one that is not among them; CheckMargin then lets it pass.
int TPageSetupFrm::IndexOf(const QLineEdit* edit) const {
  const auto edits = Edits();
  return static_cast<int>(std::find(edits.begin(), edits.end(), edit) - edits.begin());
}

bool TPageSetupFrm::CheckMargin(QLineEdit* edit) {
  const int index = IndexOf(edit);
  if (index >= 4) return true;
  QString& accepted = Accepted[static_cast<std::size_t>(index)];
  const std::optional<int> typed = ParseMargin(edit->text().toStdString());
  if (!typed) {
    edit->setText(accepted);
    return false;
  }
  int smallest = 0;
  if (CurrentPrinter) {
    const TPrinterMetrics m = CurrentPrinter->Metrics();
    smallest = edit->property("Tag").toInt() == Horizontal ? SmallestMarginMm(m.OffsetX, m.DpiX)
                                                           : SmallestMarginMm(m.OffsetY, m.DpiY);
  }
  // With a smallest margin of 5, a typed 3 becomes 5 and a typed 20 stays. The raised value
  // replaces what was typed, so it stays after a change to a printer with a narrower border.
  // Without a printer the floor is 0.
  accepted = QString::number(std::max(*typed, smallest));
  edit->setText(accepted);
  return true;
}

void TPageSetupFrm::CheckMargins() {
  for (QLineEdit* edit : Edits()) CheckMargin(edit);
}

// These read the live text, so while an edit holds something that is no number its margin counts
// as 0.
int TPageSetupFrm::GetLeftMargin() const { return ParseMargin(edLeftMargin->text().toStdString()).value_or(0); }
int TPageSetupFrm::GetRightMargin() const { return ParseMargin(edRightMargin->text().toStdString()).value_or(0); }
int TPageSetupFrm::GetTopMargin() const { return ParseMargin(edTopMargin->text().toStdString()).value_or(0); }
int TPageSetupFrm::GetBottomMargin() const { return ParseMargin(edBottomMargin->text().toStdString()).value_or(0); }

TMarginsMm TPageSetupFrm::Margins() const {
  return {GetLeftMargin(), GetRightMargin(), GetTopMargin(), GetBottomMargin()};
}

void TPageSetupFrm::Update() {
  if (CurrentPrinter) {
    const bool landscape = CurrentPrinter->Landscape();
    // In an exclusive pair a checked button is cleared only by checking the other, so both calls
    // are needed to cover both cases.
    rbPortrait->setChecked(!landscape);
    rbLandscape->setChecked(landscape);
    stPrinterName->setText(QString::fromStdString(CurrentPrinter->Name()));
  }
  CheckMargins();
}

void TPageSetupFrm::btPrinterClick() {
  if (QPrinter* printer = CurrentPrinter ? CurrentPrinter->QtPrinter() : nullptr) {
    // The result is not used: Update rereads the printer either way.
    if (RunPrintDialog) RunPrintDialog(*printer);
  }
  Update();
}

void TPageSetupFrm::rbPortraitClick() {
  if (CurrentPrinter) CurrentPrinter->SetLandscape(!rbPortrait->isChecked());
  CheckMargins();
}

void TPageSetupFrm::done(int result) {
  if (result == QDialog::Accepted && CurrentPrinter) CurrentPrinter->SetLandscape(!rbPortrait->isChecked());
  QDialog::done(result);
}

// The printer may have changed while the dialog was hidden, so each showing reads it afresh.
void TPageSetupFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Update();
}

bool TPageSetupFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // isVisible() comes first, so an edit that loses the focus while the dialog is hidden is left
    // unchecked.
    if (edit && isVisible() && !CheckMargin(edit)) {
      // The focus goes back once its change has ended; not to keep a "Cancel" from closing.
      if (QApplication::focusWidget() != ButtonCancel) {
        // Naming the edit as the timer's context drops the call if the edit is destroyed first.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
