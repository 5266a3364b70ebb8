#include "platform/OperatorNotifier.h"

#include "platform/EventLoop.h"

void TConsoleNotifier::ShowMessage(const std::string& text) {
  std::fputs(text.c_str(), Out);
  std::fputc('\n', Out);
  std::fflush(Out);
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

void RequestProgramQuit() {
  if (OperatorNotifier) {
    OperatorNotifier->RequestQuit();
  } else {
    TConsoleNotifier().RequestQuit();
  }
}
