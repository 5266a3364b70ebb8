#pragma once
// The hint window beside the soft keys: "Cancel ->" and "On-Screen Keyboard ->" on the
// tooltip colour, a top-level window of its own that stays on top and hides itself five
// seconds after it is shown.

#include <QWidget>

#include "ui/model/OSKContext.h"

class QLabel;

class TOSKContextForm : public QWidget, public TOSKContext {
 public:
  static constexpr int FormWidth = 115;
  static constexpr int FormHeight = 99;

  TOSKContextForm();

  QWidget* Shape1;
  QLabel* lbButton1;
  QLabel* lbButton2;
  QLabel* lbArr1;
  QLabel* lbArr2;

 protected:
  void HideForm() override { hide(); }
  void showEvent(QShowEvent* event) override;
};
