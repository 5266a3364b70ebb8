/*
 * Builds and shows a small progress window in its constructor, then lets the running operation
 * drive it through IEepromProgress. Setting the label or position only schedules a repaint, so
 * Pump has to be called for the change to show while the caller keeps the thread.
 */
#include "service/EEPROMBackupWindow.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "engine/link/Eeprom.h"

TEEPROM_Backup::TEEPROM_Backup(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("EEPROM_Backup");
  setWindowTitle("EEPROM Backup");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  Label1 = new QLabel("Back up System Calibration Data", panel);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  ProgressBar1 = new QProgressBar(panel);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  resize(360, 90);
  // Uses the size set just above: the corner goes 180 px left of and 45 px above the centre of the
  // owner's window. Without an owner the position is left to the window system.
  if (QWidget* window = owner ? owner->window() : nullptr) {
    move(window->geometry().center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void TEEPROM_Backup::SetLabel(const std::string& text) { Label1->setText(QString::fromStdString(text)); }

void TEEPROM_Backup::SetPosition(int percent) { ProgressBar1->setValue(percent); }

void TEEPROM_Backup::Pump() { ProcessPendingEvents(); }
