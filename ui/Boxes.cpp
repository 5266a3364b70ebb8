#include "ui/Boxes.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/base/EventLoop.h"
#include "ui/Intro.h"
#include "ui/MainForm.h"
#include "ui/Modal.h"
#include "ui/model/StartupTrace.h"

namespace {

QMessageBox::Icon BoxIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Information: return QMessageBox::Information;
    case TMessageIcon::Warning: return QMessageBox::Warning;
    case TMessageIcon::Error: return QMessageBox::Critical;
    case TMessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// The window boxes belong to: the main window while it is shown.
QWidget* BoxParent() {
  QWidget* form = MainForm.get();
  return form && form->isVisible() ? form : nullptr;
}

// Once the program ends no box can be answered; the text still reaches the operator.
bool Ending() { return !EventLoop || EventLoop->shuttingDown(); }

void WriteToConsole(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
}

// The splash stays on top of every other window: a box opened under it would go unread
// (a modal one would even hold the start-up) until its timer ends it. A box means the
// start-up has something to say, so the splash ends first.
void EndSplash() {
  if (TIntro* splash = Intro.get()) splash->EndNow();
}

// The notices' title: the main window's, which is in the interface's language; the
// program's name before the window has one.
QString NoticeTitle() {
  const QWidget* form = MainForm.get();
  return form && !form->windowTitle().isEmpty() ? form->windowTitle() : QApplication::applicationDisplayName();
}

// Tells the notifier of each show of the main window, once the show has been asked of the
// window system: posted to the loop, so its requests follow the window's own. And closes
// the newest notice at the close key. It watches the whole application: a notice may come
// before the main window is made, and the key is the notice's wherever the keyboard is.
class TNoticeWatch : public QObject {
 public:
  explicit TNoticeWatch(TBoxNotifier& notifier) : Notifier(notifier) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == MainForm.get()) {
      if (EventLoop) {
        EventLoop->post([watch = QPointer<QObject>(this), notifier = &Notifier] {
          if (watch) notifier->ShowNoticesAgain();
        });
      }
    }
    if (event->type() == QEvent::Expose) Notifier.WindowExposed(watched);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      // Taken at its first delivery (the window's, or the focus widget's), so it goes no
      // further; a repeat or a release closes nothing.
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (key->key() == NoticeCloseKey && key->modifiers() == Qt::NoModifier) {
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) return Notifier.CloseNewestNotice();
        return Notifier.NoticeOpen();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TBoxNotifier& Notifier;
};

// A title bar's height: what the window manager adds above `box`, at least the style's
// figure (no window manager, a box not yet mapped, a thin frame), so the text of the one
// beneath shows its first line.
int TitleBarHeight(const QWidget& box) {
  const int framed = box.geometry().top() - box.frameGeometry().top();
  return std::max(framed, box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box));
}

// Places `box` beneath `before` where the screen has room for it there, so both are read
// whole; false, leaving it where it is, where it has none.
bool PlaceBelow(QWidget& box, const QWidget& before) {
  box.adjustSize();
  const QRect earlier = before.frameGeometry();
  const int step = TitleBarHeight(before);
  // A title bar beneath the text of the one before: a window manager may take the place
  // asked for as that of its frame or of the text under its own title bar, and the frame
  // of a box shown anew is not known yet.
  const QSize size = box.size() + QSize(0, step);
  const QPoint place(earlier.left(), before.geometry().bottom() + 1 + step);
  if (const QScreen* screen = before.screen()) {
    const QRect area = screen->availableGeometry();
    if (place.y() + size.height() > area.bottom() + 1) return false;
  }
  box.move(place);
  return true;
}

}  // namespace

// The watch goes with the notifier it calls.
TBoxNotifier::~TBoxNotifier() { delete ShowWatch.data(); }

void TBoxNotifier::ShowMessage(const std::string& text) {
  ShowMessageBox(QApplication::applicationDisplayName().toStdString(), text, TMessageIcon::None);
}

void TBoxNotifier::ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
  if (Ending()) {
    WriteToConsole(caption, text);
    return;
  }
  EndSplash();
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  BoxParent());
  runModal(box);
}

TAnswer TBoxNotifier::AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                                  TAnswer defaultAnswer) {
  if (Ending()) return TAnswer::No;
  EndSplash();
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, BoxParent());
  box.setDefaultButton(defaultAnswer == TAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return runModal(box) == QMessageBox::Yes ? TAnswer::Yes : TAnswer::No;
}

namespace {

struct TBoxButton {
  QMessageBox::StandardButton Button;
  int Code;
};

std::vector<TBoxButton> ButtonsOf(TBoxButtons buttons) {
  switch (buttons) {
    case TBoxButtons::OK:
      return {{QMessageBox::Ok, BoxOK}};
    case TBoxButtons::OKCancel:
      return {{QMessageBox::Ok, BoxOK}, {QMessageBox::Cancel, BoxCancel}};
    case TBoxButtons::YesNo:
      return {{QMessageBox::Yes, BoxYes}, {QMessageBox::No, BoxNo}};
    case TBoxButtons::AbortRetryIgnore:
      return {{QMessageBox::Abort, BoxAbort}, {QMessageBox::Retry, BoxRetry}, {QMessageBox::Ignore, BoxIgnore}};
  }
  return {{QMessageBox::Ok, BoxOK}};
}

}  // namespace

int TBoxNotifier::AskBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
                         int defaultCode) {
  const int refusal = BoxRefusal(buttons);
  if (Ending()) {
    WriteToConsole(caption, text);
    return refusal;
  }
  EndSplash();
  const std::vector<TBoxButton> set = ButtonsOf(buttons);
  QMessageBox::StandardButtons standard = QMessageBox::NoButton;
  for (const TBoxButton& b : set) standard |= b.Button;
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), standard,
                  BoxParent());
  for (const TBoxButton& b : set) {
    if (b.Code == defaultCode) box.setDefaultButton(b.Button);
    if (b.Code == refusal) box.setEscapeButton(b.Button);
  }
  const int result = runModal(box);
  for (const TBoxButton& b : set) {
    if (result == static_cast<int>(b.Button)) return b.Code;
  }
  // The program ended while the box waited.
  return refusal;
}

void TBoxNotifier::ShowNotice(const std::string& topic, const std::string& text) {
  // Once the program ends no box is shown; the notice's line is on standard error already.
  if (Ending()) return;
  // The notice it replaces goes first: the operator reads the newest word on the cause,
  // in a box brought up afresh, and never a stack of the same text.
  CloseNotices(topic);
  EndSplash();
  // A notice of the start-up (a state not recalled, a file refused) comes before the
  // main window shows. It belongs to that window all the same, and is shown anew after
  // each show of it (ShowNoticesAgain): it must not wait unseen underneath. It never takes
  // the keyboard from the main window; the operator closes it with its OK or the key.
  QWidget* const form = MainForm.get();
  auto* box = new QMessageBox(QMessageBox::NoIcon, NoticeTitle(), QString::fromStdString(text), QMessageBox::Ok, form);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->setWindowModality(Qt::NonModal);
  QObject::connect(box, &QObject::destroyed, [text] { TraceStartup("Notice closed: " + text); });
  const QMessageBox* const before = Notices.empty() ? nullptr : Notices.back().second.data();
  Notices.emplace_back(topic, box);
  TraceStartup("Notice: " + text);
  WatchFirst();
  if (!before) NoticesCascade = false;
  if (before && before->isVisible() && (NoticesCascade || !PlaceBelow(*box, *before))) CascadeNotices();
  box->show();
  // Raised as it is placed, the main window shown or not: the newest is on top, and the
  // title of each older one shows above it. A window manager that maps notices out of
  // order would otherwise leave one beneath those before it.
  box->raise();
  Unexposed.emplace_back(box);
}

// A raise asked before a window manager took the window in is lost: one that stacks each
// window it maps without the keyboard beneath those it mapped before would leave the
// notices shown together (at the main window's show) in the reverse order. Once a notice
// shows on the screen, its window manager has it, and every notice is raised again.
void TBoxNotifier::WindowExposed(const QObject* window) {
  const auto* exposed = qobject_cast<const QWindow*>(window);
  if (!exposed || !exposed->isExposed()) return;
  std::erase_if(Unexposed, [](const QPointer<QMessageBox>& box) { return !box; });
  const auto found = std::find_if(Unexposed.begin(), Unexposed.end(), [exposed](const QPointer<QMessageBox>& box) {
    return box && box->windowHandle() == exposed;
  });
  if (found == Unexposed.end()) return;
  Unexposed.erase(found);
  RaiseNotices();
}

// Oldest first, so the newest ends on top, where the close key finds it.
void TBoxNotifier::RaiseNotices() {
  for (const auto& entry : Notices)
    if (entry.second && entry.second->isVisible()) entry.second->raise();
}

// A screen that holds the notices no longer beneath one another has them all in one
// cascade from its top left, oldest first, each a title bar lower and to the right of the
// one before: the newest is read whole, and no notice hides the title bar of an older
// one. Only a cascade longer than the screen begins again at its top, over older ones.
void TBoxNotifier::CascadeNotices() {
  NoticesCascade = true;
  const QScreen* screen = nullptr;
  int bar = 0;
  for (const auto& entry : Notices) {
    if (!entry.second) continue;
    if (!screen) screen = entry.second->screen();
    bar = std::max(bar, TitleBarHeight(*entry.second));
  }
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Placed by the text beneath each title bar, not by the frame: the frame of a box not
  // shown yet is unknown, and a window manager takes a place asked for then as its text's.
  QPoint place = area.topLeft() + QPoint(0, bar);
  for (const auto& entry : Notices) {
    QMessageBox* const box = entry.second.data();
    if (!box) continue;
    box->adjustSize();
    if (place.y() + box->height() > area.bottom() + 1) place.setY(area.top() + bar);
    if (place.x() + box->width() > area.right() + 1) place.setX(area.left());
    box->setGeometry(QRect(place, box->size()));
    place += QPoint(bar, bar);
  }
}

void TBoxNotifier::WatchFirst() {
  if (!ShowWatch) ShowWatch = new TNoticeWatch(*this);
  // The filter installed last sees an event first: the close key is the notice's before
  // any page, editor or hold of keys sees it.
  qApp->removeEventFilter(ShowWatch);
  qApp->installEventFilter(ShowWatch);
}

void TBoxNotifier::ShowNoticesAgain() {
  QWidget* const form = MainForm.get();
  if (!form || !form->isVisible()) return;
  WatchFirst();
  const QMessageBox* before = nullptr;
  // Oldest first, so the newest ends on top, where the close key finds it.
  for (const auto& [topic, box] : Notices) {
    if (!box) continue;
    // One shown before the main window was made belongs to it now.
    if (box->parentWidget() != form) box->setParent(form, box->windowFlags());
    box->setWindowTitle(NoticeTitle());
    // Unmapped and mapped again, so a window manager takes it as the transient of the
    // main window as it is now and stacks it above that window, full screen or not.
    box->hide();
    if (before && !NoticesCascade && !PlaceBelow(*box, *before)) NoticesCascade = true;
    box->show();
    box->raise();
    Unexposed.emplace_back(box);
    before = box;
  }
  if (NoticesCascade) CascadeNotices();
}

void TBoxNotifier::CloseNotices(const std::string& topic) {
  const auto found =
      std::find_if(Notices.begin(), Notices.end(), [&topic](const auto& notice) { return notice.first == topic; });
  if (found == Notices.end()) return;
  const QPointer<QMessageBox> box = found->second;
  Notices.erase(found);
  if (box) box->close();
}

bool TBoxNotifier::NoticeOpen() {
  // Those the operator closed with their OK are gone already.
  std::erase_if(Notices, [](const auto& notice) { return !notice.second || !notice.second->isVisible(); });
  return !Notices.empty();
}

bool TBoxNotifier::CloseNewestNotice() {
  if (!NoticeOpen()) return false;
  CloseNotices(Notices.back().first);
  return true;
}

void TBoxNotifier::RequestQuit() {
  // From the loop, so the caller's own work is over before the window closes; once the
  // program ends the post is dropped, as nothing is left to close.
  if (!EventLoop) return;
  EventLoop->post([] {
    if (TMainForm* form = MainForm.get()) {
      form->close();
    } else if (EventLoop) {
      EventLoop->requestShutdown();
    }
  });
}

void TWaitCursor::BeginBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TWaitCursor::EndBusy() { QApplication::restoreOverrideCursor(); }
