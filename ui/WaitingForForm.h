#pragma once
// The wait dialog of the program: a small tool window with its line of text and "Cancel",
// shown through the one modal runner, so a shutdown ends the wait as Cancel does.

#include <QDialog>

#include "ui/model/WaitingFor.h"

class QLabel;
class QPushButton;

class TWaitingForForm : public QDialog, public TWaitingFor {
 public:
  static constexpr int FormWidth = 293;
  static constexpr int FormHeight = 65;

  // Translated once, here.
  TWaitingForForm();

  QLabel* Label1Widget;
  QPushButton* btCancel;

 protected:
  int ShowModal() override;
  void CloseModal(int result) override;
  void LabelChanged() override;
  void showEvent(QShowEvent* event) override;
};
