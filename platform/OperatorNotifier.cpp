/*
 * Passes messages, questions, notices and quit requests to the installed notifier, or to a
 * temporary console notifier on standard error when there is none. Callers thus need not check
 * whether a screen exists. Questions then return at once with the caller's default, so that
 * default must be an answer the program can act on unattended.
 */
#include "platform/OperatorNotifier.h"

#include "core/FileIO.h"
#include "core/Lang.h"
#include "platform/base/EventLoop.h"

void TConsoleNotifier::ShowMessage(const std::string& text) {
  std::fputs(text.c_str(), Out);
  std::fputc('\n', Out);
  std::fflush(Out);
}

// Compares as unsigned so that UTF-8 bytes from 0x80 up, Cyrillic text among them, are not taken
// for negative control characters. Each control byte becomes one blank and the length stays:
// "a\r\nb" gives two blanks between a and b.
std::string NoticeLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
  }
  return line;
}

void TConsoleNotifier::ShowNotice(const std::string&, const std::string& text) { ShowMessage(NoticeLine(text)); }

// The answer taken is printed with the question, so the log shows what was decided: caption
// "Save", text "Replace?" and default No give "Save: Replace? [No]".
TAnswer TConsoleNotifier::AskQuestion(const std::string& caption, const std::string& text, TMessageIcon,
                                      TAnswer defaultAnswer) {
  const std::string heading = caption.empty() ? std::string() : caption + ": ";
  ShowMessage(heading + text + (defaultAnswer == TAnswer::Yes ? " [Yes]" : " [No]"));
  return defaultAnswer;
}

void TConsoleNotifier::RequestQuit() {
  if (EventLoop) EventLoop->requestShutdown();
}

void ShowOperatorMessage(const std::string& text) {
  if (OperatorNotifier) {
    OperatorNotifier->ShowMessage(text);
  } else {
    TConsoleNotifier().ShowMessage(text);
  }
}

void ShowOperatorMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) {
  if (OperatorNotifier) {
    OperatorNotifier->ShowMessageBox(caption, text, icon);
  } else {
    TConsoleNotifier().ShowMessageBox(caption, text, icon);
  }
}

void ShowFileRefusal(const EFileRefused& refusal) {
  const bool save = dynamic_cast<const ESaveRefused*>(&refusal) != nullptr;
  ShowOperatorMessageBox(save ? LangText("Save Refused", "Сохранение отклонено")
                              : LangText("Load Refused", "Загрузка отклонена"),
                         refusal.what(), TMessageIcon::Warning);
}

void ShowFileError(const EFileError& error) {
  // Refusals are tested first, since they are file errors too and would otherwise get the plain
  // error box.
  if (const auto* refusal = dynamic_cast<const EFileRefused*>(&error)) return ShowFileRefusal(*refusal);
  ShowOperatorMessageBox(Translated("Error"), error.what(), TMessageIcon::Error);
}

TAnswer AskOperatorQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                            TAnswer defaultAnswer) {
  if (OperatorNotifier) return OperatorNotifier->AskQuestion(caption, text, icon, defaultAnswer);
  return TConsoleNotifier().AskQuestion(caption, text, icon, defaultAnswer);
}

void RequestProgramQuit() {
  if (OperatorNotifier) {
    OperatorNotifier->RequestQuit();
  } else {
    TConsoleNotifier().RequestQuit();
  }
}

void ShowOperatorNotice(const std::string& topic, const std::string& text) {
  // With no notifier only the console line is written; with one that already reaches standard
  // error, only its own; with any other, both.
  if (!OperatorNotifier || !OperatorNotifier->NoticesReachStandardError()) TConsoleNotifier().ShowNotice(topic, text);
  if (OperatorNotifier) OperatorNotifier->ShowNotice(topic, text);
}

void ShowOperatorNoticeWrittenOut(const std::string& topic, const std::string& text) {
  if (OperatorNotifier) OperatorNotifier->ShowNotice(topic, text);
}

void CloseOperatorNotices(const std::string& topic) {
  if (OperatorNotifier) OperatorNotifier->CloseNotices(topic);
}

int BoxRefusal(TBoxButtons buttons) {
  switch (buttons) {
    case TBoxButtons::OK:
      return BoxOK;
    case TBoxButtons::OKCancel:
      return BoxCancel;
    case TBoxButtons::YesNo:
      return BoxNo;
    case TBoxButtons::AbortRetryIgnore:
      return BoxAbort;
  }
  // Reached only by a value outside the enumeration, as each named set returns above.
  return BoxCancel;
}

int IOperatorNotifier::AskBox(const std::string& caption, const std::string& text, TMessageIcon icon,
                              TBoxButtons buttons, int defaultCode) {
  switch (buttons) {
    case TBoxButtons::OK:
      ShowMessageBox(caption, text, icon);
      return BoxOK;
    case TBoxButtons::YesNo:
      // Any default code other than BoxNo makes Yes the default answer.
      return AskQuestion(caption, text, icon, defaultCode == BoxNo ? TAnswer::No : TAnswer::Yes) == TAnswer::Yes
                 ? BoxYes
                 : BoxNo;
    case TBoxButtons::OKCancel:
    case TBoxButtons::AbortRetryIgnore:
      break;
  }
  // These sets have no question to map to, so the text is shown and the default code comes back
  // unchanged: OKCancel with BoxCancel returns 2. A notifier with real buttons has to override
  // this method.
  ShowMessageBox(caption, text, icon);
  return defaultCode;
}

int AskOperatorBox(const std::string& caption, const std::string& text, TMessageIcon icon, TBoxButtons buttons,
                   int defaultCode) {
  if (OperatorNotifier) return OperatorNotifier->AskBox(caption, text, icon, buttons, defaultCode);
  return TConsoleNotifier().AskBox(caption, text, icon, buttons, defaultCode);
}
