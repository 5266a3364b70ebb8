/*
 * Launches programs through QProcess with a filtered copy of this process's environment; names are
 * dropped from the copy only, so this process keeps them.
 */
#include "platform/ChildProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/base/ChildEnvironment.h"

void UseChildEnvironment(QProcess& process) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // keys() returns a list of its own, so removing names inside the loop does not disturb it.
  for (const QString& name : environment.keys()) {
    if (KeptFromChildren(name.toStdString())) environment.remove(name);
  }
  process.setProcessEnvironment(environment);
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(list);
  UseChildEnvironment(process);
  return process.startDetached();
}
