/*
 * Builds a fixed-size, frameless dialog whose labels stay blank until it is shown. Each show event
 * goes through FormShow, which reads the device information and the interface language again, so
 * reopening the box refreshes its text. The constructor ends by giving the main window access to
 * OnDestroy, which the destructor calls.
 */
#include "ui/About.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "core/Lang.h"
#include "ui/model/AboutText.h"
#include "ui/model/Main.h"

namespace {

QLabel* MakeLine(QWidget* parent, const char* name, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Lines placed 16 pixels apart, as at 30, 46 and 62, keep a one-pixel gap.
  label->setGeometry(12, top, TAbout::FormWidth - 24, 15);
  return label;
}

}  // namespace

TAbout::TAbout() {
  setObjectName("About");
  setWindowTitle("About");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(FormWidth, FormHeight);
  // Needs the fixed size set above, since rect() supplies the half-size; with no screen the
  // position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

  stStr1 = MakeLine(this, "stStr1", 10);
  QFont bold = font;
  bold.setBold(true);
  stStr1->setFont(bold);
  stStr3 = MakeLine(this, "stStr3", 30);
  stStr2 = MakeLine(this, "stStr2", 46);
  stStr4 = MakeLine(this, "stStr4", 62);
  stStr5 = MakeLine(this, "stStr5", 78);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 98, FormWidth - 16, 2);
  stWeb = MakeLine(this, "stWeb", 104);
  stMail = MakeLine(this, "stMail", 120);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry((FormWidth - 75) / 2, FormHeight - 31, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  // Hands over the member's address, so a handler may be set at any time until destruction.
  if (Main) Main->InitViews(&OnDestroy);
}

TAbout::~TAbout() {
  // Called from the destructor body, while the labels and members still exist.
  if (OnDestroy) OnDestroy(this);
}

void TAbout::FormShow() {
  const TAboutLines lines = AboutLines(ReadAboutInfo(), UsesEnglish());
  stStr1->setText(QString::fromStdString(lines.Str1));
  stStr2->setText(QString::fromStdString(lines.Str2));
  stStr3->setText(QString::fromStdString(lines.Str3));
  stStr4->setText(QString::fromStdString(lines.Str4));
  stStr5->setText(QString::fromStdString(lines.Str5));
  stWeb->setText(QString::fromStdString(lines.Web));
  stMail->setText(QString::fromStdString(lines.Mail));
}

void TAbout::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}
