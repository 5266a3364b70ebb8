#pragma once
// The page setup dialog: the current printer's name and its standard print dialog, the
// orientation, and the four page margins in whole millimetres, held only as the edits'
// texts for the run. A margin below the printer's unprintable border is raised to it; a
// text that is no integer is refused and the edit keeps the focus.

#include <QDialog>
#include <array>
#include <functional>

#include "ui/model/PrintLayout.h"
#include "ui/model/PrintServices.h"

class IPrinter;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

class TPageSetupFrm : public QDialog {
 public:
  explicit TPageSetupFrm(QWidget* parent = nullptr);

  QLabel* stPrinterName;
  QPushButton* btPrinter;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  QLineEdit* edLeftMargin;
  QLineEdit* edRightMargin;
  QLineEdit* edTopMargin;
  QLineEdit* edBottomMargin;
  QPushButton* ButtonApply;
  QPushButton* ButtonCancel;

  // The standard print dialog on the printer; tests answer it. Returns the dialog's result.
  std::function<int(QPrinter&)> RunPrintDialog;

  int GetLeftMargin() const;
  int GetRightMargin() const;
  int GetTopMargin() const;
  int GetBottomMargin() const;
  TMarginsMm Margins() const;
  // The margin check of all four edits.
  void CheckMargins();
  // The orientation and the printer's name from the printer, then the margin check.
  void Update();
  void btPrinterClick();
  void rbPortraitClick();
  // The margin check of one edit, as on leaving it: false when its text was refused.
  bool CheckMargin(QLineEdit* edit);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 4> Edits() const { return {edLeftMargin, edRightMargin, edTopMargin, edBottomMargin}; }
  // The text each edit last held when it was accepted.
  std::array<QString, 4> Accepted;
  int IndexOf(const QLineEdit* edit) const;
};
