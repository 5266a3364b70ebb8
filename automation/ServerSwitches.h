#pragma once
// The automation server's start-up switches, read before the data modules are made: a
// parameter of "-" or "/" and the word, letter case ignored. "REGSERVER" registers and
// ends; else "UNREGSERVER" unregisters and ends; else the registration is renewed unless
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

// Until the transport keeps a record, registering changes nothing.
class TNoServerRegistration final : public IServerRegistration {
 public:
  void Register() override {}
  void Unregister() override {}
};

struct TServerStartup {
  bool EndProgram = false;  // only registered or unregistered: end with ExitCode
  int ExitCode = 0;
  bool StartedForAutomation = false;  // "AUTOMATION": quit when the last client leaves
  bool Embedding = false;
};

bool HasServerSwitch(const std::vector<std::string>& arguments, std::string_view word);
TServerStartup RunServerSwitches(const std::vector<std::string>& arguments,
                                 IServerRegistration& registration);
