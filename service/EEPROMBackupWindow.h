#pragma once
// The backup window: a frameless panel on top of its owner, centred on it, showing the
// label and the progress of one backup or restore. It shows as soon as it is made and
// goes with the operation.

#include <QWidget>

#include "service/model/eeprom/EepromWriter.h"

class QLabel;
class QProgressBar;

class TEEPROM_Backup : public QWidget, public IEepromProgress {
 public:
  explicit TEEPROM_Backup(QWidget* owner);

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  void SetLabel(const std::string& text) override;
  void SetPosition(int percent) override;
  // Lets the window paint and the program's other events run.
  void Pump() override;
};
