#pragma once
// Keeps what the model told the operator, and counts quit requests.

#include <string>
#include <vector>

#include "platform/OperatorNotifier.h"

class TRecordingNotifier : public IOperatorNotifier {
 public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void RequestQuit() override { ++QuitRequests; }

  std::vector<std::string> Messages;
  int QuitRequests = 0;
};
