/*
 * Leaves a start-up trace line and answers with a default registration.
 */
#include "ui/model/StandIns.h"

#include "ui/model/StartupTrace.h"

TRegistration RunRegistrationHook(const std::vector<std::string>&) {
  TraceStartup("Stand-in registration hook");
  return {};
}
