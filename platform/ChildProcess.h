#pragma once
// The environment of the programs this one starts through QProcess: ours less what the
// program set for itself alone (platform/base/ChildEnvironment.h).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

QProcessEnvironment ChildProcessEnvironment();

// Starts `program` with `arguments`, detached, in ChildProcessEnvironment(); false when it
// cannot be started.
bool StartDetachedProcess(const QString& program, const QStringList& arguments);
