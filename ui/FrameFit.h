#pragma once
// Windows whose frame must stay inside the screen's work area. A window manager frames a
// window only once it is shown: before that its frame is estimated, and the window is
// placed again when the real frame is known.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

#include "core/ScreenUtils.h"
#include "ui/model/keys/DisplayKeys.h"

class QWidget;

TRect ToRect(const QRect& r);
QRect ToQRect(const TRect& r);
TFrameMargins ToFrame(const QMargins& m);

// The platform window's own frame: the widget's copy of it is brought up to date only when
// the window moves.
QMargins FrameOf(const QWidget& window);

// The frame `window` has or, before the window manager has framed it, the one `reference`
// (a framed window of the program) has, else room for a title bar.
QMargins FrameEstimate(const QWidget& window, const QWidget* reference);

// Places a top-level window by `place` (its client geometry for a frame and the work area)
// each time it shows, with the frame estimated, and once more when the window manager
// has framed it and the frame differs from the estimate.
class TFrameFit : public QObject {
 public:
  using TPlace = std::function<QRect(const QMargins& frame, const QRect& workArea)>;
  TFrameFit(QWidget& window, TPlace place, const QWidget* reference = nullptr);

  // Places the window now with the frame it has or the estimate.
  void Place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceWith(const QMargins& frame);
  QWidget& Window;
  TPlace PlaceFor;
  QPointer<const QWidget> Reference;
  bool WaitingForFrame = false;
  QMargins Used;
};
