#pragma once
// The EEPROM dialog: three tabs over the dialog's model (identity, pattern test, backup).
// It shows the model's fields, passes edits and clicks in, and stops a running test when
// it closes. "Close" and Esc close it with the result 1.

#include <QDialog>

#include "service/model/eeprom/EepromDialog.h"
#include "ui/model/keys/KeyContext.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TEEPROMFrm : public QDialog {
 public:
  TEEPROMFrm(QWidget* owner, TEEPROMModel::TServices services);
  ~TEEPROMFrm() override;

  TEEPROMModel Model;

  QTabWidget* Tabs = nullptr;
  QButtonGroup* rgModel = nullptr;
  QRadioButton* Items[IdentityItemCount] = {};
  QLineEdit* edSN1 = nullptr;
  QPushButton* btWrite = nullptr;
  QLabel* lbLinearTest = nullptr;
  QPushButton* btStartTest = nullptr;
  QLabel* Warning = nullptr;
  QProgressBar* ProgressBar2 = nullptr;
  QPushButton* btSaveBackup = nullptr;
  QPushButton* btLoadBackup = nullptr;
  QPushButton* Button1 = nullptr;

  // The model's fields into the controls.
  void ShowModel();

  void done(int result) override;
  void reject() override;

 private:
  bool Showing = false;
};
