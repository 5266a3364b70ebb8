#pragma once
// Keeps what the model told the operator, and counts quit requests.

#include <string>
#include <vector>

#include "platform/OperatorNotifier.h"

class TRecordingNotifier : public IOperatorNotifier {
 public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override {
    Boxes.push_back({caption, text, icon});
  }
  void RequestQuit() override { ++QuitRequests; }

  struct TBox {
    std::string Caption;
    std::string Text;
    TMessageIcon Icon;
  };
  std::vector<TBox> Boxes;

  std::vector<std::string> Messages;
  int QuitRequests = 0;
};
