#pragma once
// The operator's boxes of the GUI: messages with a caption and an icon, the one Yes/No
// question and the boxes with the other button sets, all run by the modal runner; a request to end the program takes the main
// window's close path. And the wait cursor as the busy sign.

#include <string>

#include "platform/BusyIndicator.h"
#include "platform/OperatorNotifier.h"

class TBoxNotifier : public IOperatorNotifier {
 public:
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
  // Closes the main window from the event loop, as the operator's close does; without a
  // main window the loop ends.
  void RequestQuit() override;
  // A box that is not modal, deleted when closed; a newer notice replaces an open one.
  void ShowNotice(const std::string& text) override;
};

class TWaitCursor : public IBusyIndicator {
 public:
  void BeginBusy() override;
  void EndBusy() override;
};
