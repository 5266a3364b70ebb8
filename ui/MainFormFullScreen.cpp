#include <QGuiApplication>
#include <QScreen>

#include "ui/MainForm.h"
#include "ui/model/keys/DisplayKeys.h"

namespace {

TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

void TMainForm::ApplyFullScreen(bool on) {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const bool wasVisible = isVisible();
  // Changing the window flags hides a shown window; it is shown again below.
  setWindowFlag(Qt::FramelessWindowHint, on);
  if (!screen) {
    if (wasVisible) show();
    return;
  }
  const TRect window = ToRect(frameGeometry());
  const std::optional<TRect> place =
      FullScreenPlacement(on, window, ToRect(screen->geometry()), ToRect(screen->availableGeometry()));
  if (place) setGeometry(place->Left, place->Top, place->Right - place->Left, place->Bottom - place->Top);
  if (wasVisible) show();
}
