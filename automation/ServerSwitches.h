#pragma once
// The automation server's start-up switches, read before the data modules are made: a
// parameter of "-" or "/" and the word, letter case ignored. "REGSERVER" registers and
// ends; else "UNREGSERVER" unregisters and ends (a failure of either is printed to
// standard error and ends with exit code 1); else the registration is renewed unless
// the program was started with "AUTOMATION" or "EMBEDDING", and the program goes on.

#include <string>
#include <string_view>
#include <vector>

// The server's registration record, kept by the transport.
class IServerRegistration {
 public:
  virtual ~IServerRegistration() = default;
  virtual void Register() = 0;
  virtual void Unregister() = 0;
};

// Registering changes nothing (tests, and programs that keep no record).
class TNoServerRegistration final : public IServerRegistration {
 public:
  void Register() override {}
  void Unregister() override {}
};

// The record in the user's settings file, naming this program.
class TSettingsServerRegistration final : public IServerRegistration {
 public:
  void Register() override;
  void Unregister() override;
};

struct TServerStartup {
  bool EndProgram = false;  // only registered or unregistered: end with ExitCode
  int ExitCode = 0;
  bool StartedForAutomation = false;  // "AUTOMATION": quit when the last client leaves
  bool Embedding = false;
  // A normal start whose registration failed goes on; the operator is told this.
  std::string RegistrationError;
};

bool HasServerSwitch(const std::vector<std::string>& arguments, std::string_view word);
TServerStartup RunServerSwitches(const std::vector<std::string>& arguments,
                                 IServerRegistration& registration);
