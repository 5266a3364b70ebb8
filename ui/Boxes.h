#pragma once
// The operator's boxes of the GUI: messages with a caption and an icon, the one Yes/No
// question and the boxes with the other button sets, all run by the modal runner; a request to end the program takes the main
// window's close path. And the wait cursor as the busy sign. Every box ends the start-up
// splash first, which stays on top and would hide it.

#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "platform/BusyIndicator.h"
#include "platform/OperatorNotifier.h"

class TBoxNotifier : public IOperatorNotifier {
 public:
  TBoxNotifier() = default;
  ~TBoxNotifier() override;
  TBoxNotifier(const TBoxNotifier&) = delete;
  TBoxNotifier& operator=(const TBoxNotifier&) = delete;
  // A message box with the program's caption and no icon.
  void ShowMessage(const std::string& text) override;
  void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override;
  // No when the program shuts down before the operator answers.
  TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                      TAnswer defaultAnswer) override;
  // OK, OK/Cancel, Yes/No or Abort/Retry/Ignore; the pressed button's code. Escape and a
  // shutdown before the operator answers give Cancel, Abort or No (OK for the OK box).
  int AskBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
             int defaultCode) override;
  // A box that is not modal: it neither waits nor runs a loop of its own, so the caller
  // goes on at once, and it closes with its OK, with NoticeCloseKey (the newest open
  // notice first), through CloseNotices, or when a notice of its topic replaces it. A
  // notice shown while others are open stands beneath the newest of them where the screen
  // has room, else a title bar's height lower and to its right, so every one is seen. The startup trace (when one is kept)
  // notes "Notice: " and the text at each, "Notice closed: " at its end.
  void ShowNotice(const std::string& topic, const std::string& text) override;
  void CloseNotices(const std::string& topic) override;
  // Every open notice shown anew above the main window (when it is shown), titled as it
  // is, without taking the keyboard. Run after each show of the main window, its first
  // and each after a change between framed and full screen: a notice shown while the main
  // window was not there is no transient of it for a window manager, which stacks a
  // full-screen window above it.
  void ShowNoticesAgain();
  // Closes the main window from the event loop, as the operator's close does; without a
  // main window the loop ends.
  void RequestQuit() override;
  // Closes the newest open notice; false when none is open.
  bool CloseNewestNotice();
  bool NoticeOpen();
  // A window of the program was exposed: a notice's first exposure after its show has
  // every notice raised again, oldest first.
  void WindowExposed(const QObject* window);

 private:
  // The open notice of each topic, oldest first.
  std::vector<std::pair<std::string, QPointer<class QMessageBox>>> Notices;
  // Watches the main window's shows and the close key, from the first notice on.
  QPointer<QObject> ShowWatch;
  // The open notices no longer stand beneath one another but in one cascade.
  bool NoticesCascade = false;
  // Shown and not yet exposed: not yet taken in by a window manager either.
  std::vector<QPointer<class QMessageBox>> Unexposed;
  void WatchFirst();
  void RaiseNotices();
  void CascadeNotices();
};

// The key that closes the newest notice: one that no page or editor uses, taken before
// any of them (also while keys are held after a cancel) and only while a notice is open.
inline constexpr int NoticeCloseKey = Qt::Key_F12;

class TWaitCursor : public IBusyIndicator {
 public:
  void BeginBusy() override;
  void EndBusy() override;
};
