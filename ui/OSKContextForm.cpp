/*
 * Lays out a small frameless hint window at fixed pixel positions, two captions each with an arrow
 * to its right. Showing it first translates the texts, then runs FormShow of the TOSKContext base,
 * and only then passes the event on to QWidget.
 */
#include "ui/OSKContextForm.h"

#include <QLabel>

#include "controls/TranslateComponent.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& bounds) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(bounds);
  return label;
}

}  // namespace

TOSKContextForm::TOSKContextForm() {
  setObjectName("OSKContext");
  // No parent: a top-level window of its own.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(FormWidth, FormHeight);
  // Created before the labels so that it lies beneath them, later siblings being stacked on top.
  Shape1 = new QWidget(this);
  Shape1->setObjectName("Shape1");
  Shape1->setGeometry(0, 0, FormWidth, FormHeight);
  Shape1->setAutoFillBackground(true);
  QPalette tip = Shape1->palette();
  // Automatic filling paints the Window role, so the tooltip colour is copied into it.
  tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
  Shape1->setPalette(tip);
  lbButton1 = MakeLabel(this, "lbButton1", "Cancel", QRect(4, 12, 80, 15));
  lbButton1->setAlignment(Qt::AlignCenter);
  lbArr1 = MakeLabel(this, "lbArr1", "->", QRect(90, 12, 20, 15));
  lbButton2 = MakeLabel(this, "lbButton2", "On-Screen Keyboard", QRect(4, 48, 80, 30));
  lbButton2->setAlignment(Qt::AlignCenter);
  lbButton2->setWordWrap(true);
  lbArr2 = MakeLabel(this, "lbArr2", "->", QRect(90, 56, 20, 15));
}

void TOSKContextForm::showEvent(QShowEvent* event) {
  TranslateComponent(this);
  FormShow();
  QWidget::showEvent(event);
}
