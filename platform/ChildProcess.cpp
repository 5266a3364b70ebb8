#include "platform/ChildProcess.h"

#include <QProcess>

#include "platform/base/ChildEnvironment.h"

QProcessEnvironment ChildProcessEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& name : environment.keys()) {
    if (KeptFromChildren(name.toStdString())) environment.remove(name);
  }
  return environment;
}

bool StartDetachedProcess(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessEnvironment(ChildProcessEnvironment());
  return process.startDetached();
}
