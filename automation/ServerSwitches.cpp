#include "automation/ServerSwitches.h"

#include "automation/Contract.h"

bool HasServerSwitch(const std::vector<std::string>& arguments, std::string_view word) {
  for (const std::string& arg : arguments) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    if (SameNameIgnoringCase(std::string_view(arg).substr(1), word)) return true;
  }
  return false;
}

TServerStartup RunServerSwitches(const std::vector<std::string>& arguments,
                                 IServerRegistration& registration) {
  TServerStartup startup;
  if (HasServerSwitch(arguments, "REGSERVER")) {
    registration.Register();
    startup.EndProgram = true;
    return startup;
  }
  if (HasServerSwitch(arguments, "UNREGSERVER")) {
    registration.Unregister();
    startup.EndProgram = true;
    return startup;
  }
  startup.StartedForAutomation = HasServerSwitch(arguments, "AUTOMATION");
  startup.Embedding = HasServerSwitch(arguments, "EMBEDDING");
  if (!startup.StartedForAutomation && !startup.Embedding) registration.Register();
  return startup;
}
