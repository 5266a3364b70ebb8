/*
 * Shows a frameless title window while the program starts and lets a timer end it. The constructor
 * starts the long timer and then shows the window; being shown hooks the main window's ready
 * callback, which restarts the timer with the short interval. Either interval leads to EndNow,
 * where the object deletes itself, so it must be created with new.
 */
#include "ui/Intro.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "engine/link/Device.h"
#include "ui/model/Main.h"
#include "ui/model/StartupTrace.h"

TIntro::TIntro() {
  setObjectName("Intro");
  setWindowTitle("Intro");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette face = palette();
  face.setColor(QPalette::Window, QColor(212, 208, 200));
  setPalette(face);
  setAutoFillBackground(true);
  resize(800, 600);
  // Needs the final size: for 800 x 600 rect().center() is (399, 299), so a 1920 x 1040 work area
  // at the origin, centre (959, 519), puts the corner at (560, 220).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  auto* title = new QLabel(this);
  title->setAlignment(Qt::AlignCenter);
  if (Device) title->setText(QString::fromStdString(Device->GetProductTitle()));
  QFont font = title->font();
  font.setPixelSize(24);
  title->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  StartTimer(CloseMs);
  show();
}

TIntro::~TIntro() {
  StopTimer();
  if (Main) Main->OnReady = nullptr;
  // Detaches only itself, so destroying a splash that is not the registered one leaves the
  // registration alone.
  if (Intro.get() == this) TAppContext::Instance().Attach<TIntro>(nullptr);
}

void TIntro::StartTimer(std::int64_t intervalMs) {
  StopTimer();
  if (!EventLoop) return;
  Timer1 = EventLoop->startTimer(intervalMs, false, [this] { Timer1Timer(); });
  Interval = Timer1 != 0 ? intervalMs : 0;
}

void TIntro::StopTimer() {
  if (Timer1 != 0 && EventLoop) EventLoop->stopTimer(Timer1);
  Timer1 = 0;
  Interval = 0;
}

void TIntro::FormShow() {
  if (Main) Main->OnReady = [this](TObject*) { StartTimer(ReadyCloseMs); };
}

void TIntro::FormHide() {
  if (Main) Main->OnReady = nullptr;
}

void TIntro::Timer1Timer() { EndNow(); }

void TIntro::EndNow() {
  StopTimer();
  hide();
  TraceStartup("Splash closed");
  // No member may be touched after this, and callers of EndNow must not use the object again.
  delete this;
}

void TIntro::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TIntro::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}
