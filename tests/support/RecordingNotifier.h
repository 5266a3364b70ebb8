#pragma once
// Keeps what the model told and asked the operator, answers questions from a script, and
// counts quit requests.

#include <deque>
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
  // Answers from the script, oldest first; the default once the script is used up.
  TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                      TAnswer defaultAnswer) override {
    Questions.push_back({caption, text, icon, defaultAnswer});
    if (Answers.empty()) return defaultAnswer;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }

  struct TBox {
    std::string Caption;
    std::string Text;
    TMessageIcon Icon;
  };
  std::vector<TBox> Boxes;

  std::vector<std::string> Messages;
  int QuitRequests = 0;

  struct TQuestion {
    std::string Caption;
    std::string Text;
    TMessageIcon Icon;
    TAnswer Default;
  };
  std::vector<TQuestion> Questions;
  // The answers the next questions get.
  std::deque<TAnswer> Answers;
};
