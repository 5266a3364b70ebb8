/*
 * Gives widget tests fixed fonts, pixel reads, saved renders, and ways to answer a message box or
 * click a widget without a user.
 */
#include "tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWidget>
#include <QTimer>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

bool InstallTestFont() {
  for (const char* file : {"KvezoTahoma.ttf", "KvezoTahomaBold.ttf", "KvezoLucida.ttf", "KvezoLucidaBold.ttf",
                           "KvezoSymbol.ttf"}) {
    // addApplicationFont returns -1 on failure, and the default font is then left unchanged.
    if (QFontDatabase::addApplicationFont(QString::fromUtf8(TestFontFolder) + "/" + file) < 0) return false;
  }
  QFont font(QString::fromUtf8(TestFontFamily));
  font.setPixelSize(TestFontPixels);
  QApplication::setFont(font);
  return true;
}

TColor PixelOf(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

std::string SaveGrabForPeople(const QImage& image, const std::string& name) {
  const QString dir = QString::fromUtf8(KVEZO_TEST_GRAB_DIR);
  if (!QDir().mkpath(dir)) return {};
  const QString path = dir + "/" + QString::fromStdString(name) + ".png";
  return image.save(path, "PNG") ? path.toStdString() : std::string();
}

void WhenABoxIsOpen(std::function<void(QMessageBox&)> act) {
  // A modal box blocks its caller in an event loop of its own, where this timer still fires. It
  // goes on polling until a visible box appears.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible()) {
        // Stopping first keeps act from being run again if it spins an event loop; deleteLater is
        // used because this lambda runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        act(*box);
        return;
      }
    }
  });
  poll->start();
}

void SendClickAtCentre(QWidget* widget) {
  const QPointF p(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, p, widget->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // The buttons argument is NoButton, since no button is held once the left one is released.
  QMouseEvent release(QEvent::MouseButtonRelease, p, widget->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}
