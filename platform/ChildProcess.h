#pragma once
// The environment of the programs this one starts through QProcess: ours less what the
// program set for itself alone (platform/base/ChildEnvironment.h).

#include <string>
#include <vector>

class QProcess;

// Gives `process` that environment; call before starting it.
void UseChildEnvironment(QProcess& process);

// Starts `program` with `arguments`, detached, in the children's environment; false when
// it cannot be started.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
