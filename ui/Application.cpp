/*
 * Wraps Qt's event delivery so that an exception ends in ReportException, which sorts it by type.
 */
#include "ui/Application.h"

#include "core/Errors.h"
#include "core/Lang.h"
#include "platform/OperatorNotifier.h"

TKvezoApplication::TKvezoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKvezoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    // The event counts as unhandled, and the event loop goes on.
    return false;
  }
}

bool ReportException(std::exception_ptr error) {
  std::string text;
  try {
    // Rethrowing restores the type for the handlers below; the pointer must not be null.
    std::rethrow_exception(error);
  } catch (const ECommandError&) {
    return false;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  ShowOperatorMessageBox(Translated("Error"), text, TMessageIcon::Error);
  return true;
}
