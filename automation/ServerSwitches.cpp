/*
 * Acts on the start-up switches and reports the outcome in a TServerStartup. RunServerSwitches
 * tests them in a fixed order; the two registration switches go through RegistrationOnly, a normal
 * start renews the record itself, and Attempt turns the exceptions of both paths into text.
 */
#include "automation/ServerSwitches.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "automation/Contract.h"
#include "remote/ServerRegistration.h"

void TSettingsServerRegistration::Register() {
  TSettingsStore store;
  const std::string program = OwnProgramPath();
  // Checked before the write, so an unknown path leaves the existing record as it was.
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
  // Only exceptions derived from std::exception become text; others pass on to the caller.
  try {
    step();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The run of a switch that registers or unregisters and then ends the program; a failure
// is said on stderr and ends it with code 1.
TServerStartup RegistrationOnly(IServerRegistration& registration, void (IServerRegistration::*step)(),
                                const char* verb) {
  TServerStartup startup;
  startup.EndProgram = true;
  if (const std::string error = Attempt([&] { (registration.*step)(); }); !error.empty()) {
    std::fprintf(stderr, "Cannot %s the automation server: %s\n", verb, error.c_str());
    startup.ExitCode = 1;
  }
  return startup;
}

}  // namespace

bool HasServerSwitch(const std::vector<std::string>& arguments, std::string_view word) {
  for (const std::string& arg : arguments) {
    // The length test skips empty arguments and a lone "-" or "/" before arg[0] is read.
    // "/RegServer" is then compared as "RegServer".
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    if (SameNameIgnoringCase(std::string_view(arg).substr(1), word)) return true;
  }
  return false;
}

TServerStartup RunServerSwitches(const std::vector<std::string>& arguments,
                                 IServerRegistration& registration) {
  if (HasServerSwitch(arguments, "REGSERVER"))
    return RegistrationOnly(registration, &IServerRegistration::Register, "register");
  if (HasServerSwitch(arguments, "UNREGSERVER"))
    return RegistrationOnly(registration, &IServerRegistration::Unregister, "unregister");
  TServerStartup startup;
  startup.StartedForAutomation = HasServerSwitch(arguments, "AUTOMATION");
  startup.Embedding = HasServerSwitch(arguments, "EMBEDDING");
  // A failure here leaves EndProgram false and ExitCode 0, so only RegistrationError tells of it.
  if (!startup.StartedForAutomation && !startup.Embedding)
    startup.RegistrationError = Attempt([&] { registration.Register(); });
  return startup;
}
