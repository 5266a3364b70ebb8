#include "automation/ServerSwitches.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "automation/Contract.h"
#include "remote/ServerRegistration.h"

void TSettingsServerRegistration::Register() {
  TSettingsStore store;
  const std::string program = OwnProgramPath();
  if (program.empty()) throw std::runtime_error("Cannot tell this program's own file.");
  WriteRegistrationRecord(store, program);
}

void TSettingsServerRegistration::Unregister() {
  TSettingsStore store;
  EraseRegistrationRecord(store);
}

namespace {

// Runs a registration step; its failure's text, empty when it worked.
template <class F>
std::string Attempt(F step) {
  try {
    step();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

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
    startup.EndProgram = true;
    if (const std::string error = Attempt([&] { registration.Register(); }); !error.empty()) {
      std::fprintf(stderr, "Cannot register the automation server: %s\n", error.c_str());
      startup.ExitCode = 1;
    }
    return startup;
  }
  if (HasServerSwitch(arguments, "UNREGSERVER")) {
    startup.EndProgram = true;
    if (const std::string error = Attempt([&] { registration.Unregister(); }); !error.empty()) {
      std::fprintf(stderr, "Cannot unregister the automation server: %s\n", error.c_str());
      startup.ExitCode = 1;
    }
    return startup;
  }
  startup.StartedForAutomation = HasServerSwitch(arguments, "AUTOMATION");
  startup.Embedding = HasServerSwitch(arguments, "EMBEDDING");
  if (!startup.StartedForAutomation && !startup.Embedding)
    startup.RegistrationError = Attempt([&] { registration.Register(); });
  return startup;
}
