#pragma once
// How the model reaches the operator without a window of its own: a message to show (a
// message box in the GUI) and a request to end the program.

#include <cstdio>
#include <string>

#include "core/AppContext.h"

// The icon of a message box.
enum class TMessageIcon { None, Information, Warning, Error };

// The answers of a Yes/No question.
enum class TAnswer { Yes, No };

// The button sets of a box that asks, and the codes its buttons return.
enum class TBoxButtons { OK, OKCancel, YesNo, AbortRetryIgnore };
inline constexpr int BoxOK = 1;
inline constexpr int BoxCancel = 2;
inline constexpr int BoxAbort = 3;
inline constexpr int BoxRetry = 4;
inline constexpr int BoxIgnore = 5;
inline constexpr int BoxYes = 6;
inline constexpr int BoxNo = 7;
// What a box answers when nobody can press a button (a shutdown, no display): Cancel,
// Abort or No, whichever the set has; OK for a box that only tells.
int BoxRefusal(TBoxButtons buttons);

class IOperatorNotifier {
 public:
  virtual ~IOperatorNotifier() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // A message with its own caption and icon; a notifier without boxes shows the text.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
    (void)caption;
    (void)icon;
    ShowMessage(text);
  }
  // A modal Yes/No question with its caption and icon; `defaultAnswer` is the button that
  // Enter presses. A notifier that cannot ask answers the default; a question still open
  // when the program shuts down is answered No.
  virtual TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                              TAnswer defaultAnswer) {
    (void)caption;
    (void)text;
    (void)icon;
    return defaultAnswer;
  }
  virtual void RequestQuit() = 0;
  // A message that holds nobody: it returns at once, so a call in progress (an automation
  // call among them) finishes while the text is shown, and it stays until the operator
  // closes it or CloseNotices closes the notice of its `topic` because it is no longer
  // true. One notice per topic: a new one replaces the one of its topic still open, so a
  // cause that keeps failing never piles up boxes, whoever reports it. A notifier that
  // keeps nothing open shows the text as ShowMessage does.
  virtual void ShowNotice(const std::string& topic, const std::string& text) {
    (void)topic;
    ShowMessage(text);
  }
  virtual void CloseNotices(const std::string& topic) { (void)topic; }
  // Whether this notifier's notices already reach standard error (a console), so that
  // ShowOperatorNotice does not write them there a second time.
  virtual bool NoticesReachStandardError() const { return false; }
  // A modal box with one of the button sets; returns the code of the pressed button.
  // `defaultCode` is the button Enter presses. Yes/No goes through AskQuestion and OK
  // through ShowMessageBox, so a notifier that only knows those serves every set; the
  // other sets answer the default where nobody can ask.
  virtual int AskBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
                     int defaultCode);
};

inline constexpr TModuleRef<IOperatorNotifier> OperatorNotifier{};

// Messages go to a stream (standard error); a quit request shuts the installed event
// loop down.
class TConsoleNotifier : public IOperatorNotifier {
 public:
  explicit TConsoleNotifier(std::FILE* out = stderr) : Out(out) {}
  void ShowMessage(const std::string& text) override;
  // Shows the question and answers the default.
  TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                      TAnswer defaultAnswer) override;
  // One line, as ShowOperatorNotice writes every notice.
  void ShowNotice(const std::string& topic, const std::string& text) override;
  bool NoticesReachStandardError() const override { return Out == stderr; }
  void RequestQuit() override;

 private:
  std::FILE* Out;
};

// A notice as one line of a log: its line breaks (and other control characters) as blanks.
std::string NoticeLine(const std::string& text);

class EFileRefused;

// The one box of every load or save that refused a file whole: titled "Load Refused", or
// "Save Refused" for a save (ESaveRefused), with the warning icon, in the interface
// language, the refusal's text (which names the file and why) inside.
void ShowFileRefusal(const EFileRefused& refusal);
class EFileError;
// A load's or a save's file error: a refusal in that box, any other (a file that cannot be
// read or written) in the error box.
void ShowFileError(const EFileError& error);

// Through the installed notifier, or as TConsoleNotifier does when none is installed.
void ShowOperatorMessage(const std::string& text);
void ShowOperatorMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon);
TAnswer AskOperatorQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                            TAnswer defaultAnswer);
void RequestProgramQuit();
// Every notice is also written to standard error, one line each, whether or not a screen
// shows it: a user without a display learns there why something was refused or is off.
void ShowOperatorNotice(const std::string& topic, const std::string& text);
// A notice whose line the caller has written to standard error itself, in its own words
// (the bridge's end in English, a failed load with its reason): shown, not written twice.
void ShowOperatorNoticeWrittenOut(const std::string& topic, const std::string& text);
void CloseOperatorNotices(const std::string& topic);
int AskOperatorBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
                   int defaultCode);
