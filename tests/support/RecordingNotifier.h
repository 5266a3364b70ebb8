#pragma once
// Keeps what the model told and asked the operator, answers questions from a script, and
// counts quit requests. With a box script (Expect) every box must be the next expected
// one: an unexpected box fails the test naming its text and is refused (Cancel, Abort or
// No), and entries still waiting when the notifier goes fail the test too.

#include <gtest/gtest.h>

#include "tests/support/ScriptFailure.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/OperatorNotifier.h"

class TRecordingNotifier : public IOperatorNotifier {
 public:
  // One expected box: its text (exact, or its start with Prefix), its caption when not
  // empty, its button set, and the code of the button the "operator" presses.
  struct TExpectedBox {
    TExpectedBox(std::string text, TBoxButtons buttons, int answer, std::string caption = {}, bool prefix = false)
        : Text(std::move(text)), Buttons(buttons), Answer(answer), Caption(std::move(caption)), Prefix(prefix) {}
    std::string Text;
    TBoxButtons Buttons = TBoxButtons::OK;
    int Answer = BoxOK;
    std::string Caption;
    bool Prefix = false;
  };

  ~TRecordingNotifier() override { ExpectScriptDone(); }

  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override {
    Boxes.push_back({caption, text, icon});
    if (Scripted) Scripted_(caption, text, TBoxButtons::OK);
  }
  void RequestQuit() override { ++QuitRequests; }
  void CloseNotices(const std::string& topic) override {
    ClosedNotices.push_back(topic);
    OpenNotices.erase(topic);
  }
  // Every text shown goes to Messages, notices among them; Notices keeps those that wait
  // for nobody, so a test can tell them from a box. OpenNotices holds what the operator
  // would still see: the newest notice of each topic, until it is closed.
  void ShowNotice(const std::string& topic, const std::string& text) override {
    OpenNotices[topic] = text;
    Notices.push_back(text);
    ShowMessage(text);
  }
  std::vector<std::string> Notices;
  std::map<std::string, std::string> OpenNotices;  // topic -> text
  // Answers from the script, oldest first; the default once the script is used up.
  TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                      TAnswer defaultAnswer) override {
    Questions.push_back({caption, text, icon, defaultAnswer});
    if (Scripted) return Scripted_(caption, text, TBoxButtons::YesNo) == BoxYes ? TAnswer::Yes : TAnswer::No;
    if (Answers.empty()) return defaultAnswer;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  int AskBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
             int defaultCode) override {
    if (!Scripted) return IOperatorNotifier::AskBox(caption, text, icon, buttons, defaultCode);
    Boxes.push_back({caption, text, icon});
    return Scripted_(caption, text, buttons);
  }

  // Switches the script on (it stays on once used) and queues one box.
  void Expect(TExpectedBox box) {
    Scripted = true;
    Reporter = [](const std::string& message) { ADD_FAILURE() << message; };
    Script.push_back(std::move(box));
  }
  // Fails the test for every expected box that never came, and forgets them.
  void ExpectScriptDone() {
    for (const TExpectedBox& box : Script) Fail() << "expected box never came: \"" << box.Text << '"';
    Script.clear();
  }

  struct TBox {
    std::string Caption;
    std::string Text;
    TMessageIcon Icon;
  };
  std::vector<TBox> Boxes;

  std::vector<std::string> Messages;  // notices among them
  std::vector<std::string> ClosedNotices;  // the topics, in order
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

  // Every scripted box in order: "caption | text | buttons -> answer".
  std::vector<std::string> Transcript;
  bool Scripted = false;
  TScriptReporter Reporter = nullptr;
  TScriptFailure Fail() const { return TScriptFailure(Reporter); }
  std::deque<TExpectedBox> Script;

  static const char* ButtonsName(TBoxButtons buttons) {
    switch (buttons) {
      case TBoxButtons::OK:
        return "OK";
      case TBoxButtons::OKCancel:
        return "OK/Cancel";
      case TBoxButtons::YesNo:
        return "Yes/No";
      case TBoxButtons::AbortRetryIgnore:
        return "Abort/Retry/Ignore";
    }
    return "?";
  }

 private:
  int Scripted_(const std::string& caption, const std::string& text, TBoxButtons buttons) {
    int answer = BoxRefusal(buttons);
    if (Script.empty() || !Matches(Script.front(), caption, text, buttons)) {
      Fail() << "unexpected box \"" << text << "\" (" << caption << ", " << ButtonsName(buttons) << ')'
                    << (Script.empty() ? std::string(", no box expected")
                                       : ", expected \"" + Script.front().Text + '"');
    } else {
      answer = Script.front().Answer;
      Script.pop_front();
    }
    Transcript.push_back(caption + " | " + text + " | " + ButtonsName(buttons) + " -> " + std::to_string(answer));
    return answer;
  }
  static bool Matches(const TExpectedBox& box, const std::string& caption, const std::string& text,
                      TBoxButtons buttons) {
    const bool textMatches = box.Prefix ? text.starts_with(box.Text) : text == box.Text;
    return textMatches && (box.Caption.empty() || box.Caption == caption) && box.Buttons == buttons;
  }
};
