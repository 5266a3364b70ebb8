#pragma once
// The Qt application of the program. Qt must not see exceptions: whatever an event
// handler throws ends at the dispatch, where a command error stays silent (its caller
// already had its answer) and any other failure reaches the operator in a message box.

#include <QApplication>
#include <exception>

class TKvezoApplication : public QApplication {
 public:
  TKvezoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// What the operator learns of an exception that reached the dispatch or the start-up:
// nothing for a command error, else a box with its message (empty for an exception that
// is no std::exception). Returns whether a box was shown.
bool ReportException(std::exception_ptr error);
