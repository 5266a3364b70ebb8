#pragma once
// The bridge's client of the main program's automation server, one per device: the
// connection (made on the first command that needs it and kept for the life of the
// bridge) and the last result of a command's steps, turned into one SCPI error.
//
// The bridge never starts the main program: the main program started the bridge. A link
// that was made and then lost is reported once (AutomationLink::OnLinkLost) and is never
// made again; the commands in between fail with -200.

#include <cstdint>
#include <string>

#include "bridge/AutomationLink.h"

class CDeviceFramework;

// The bridge's own result for an exception while the session was being opened.
inline constexpr int ScpiComSystemError = 310;

class ScpiComClient {
 public:
  ScpiComClient(AutomationLink& link, CDeviceFramework* owner = nullptr) : Link(link), OwnerDevice(owner) {}

  // Connected: true. Otherwise opens the session; a failure leaves its status (310 for a
  // broken handshake) in LastResult and the next command tries again.
  bool EnsureConnected();

  // The SCPI code that LastResult stands for: 100 to 499 as it is, else the server's code
  // (low 16 bits - 512) when that lies from 100 to 499, else 200.
  int ErrorCode() const { return ErrorCodeOf(LastResult); }
  static int ErrorCodeOf(std::int32_t result);
  // Pushes ErrorCode() to the owner device.
  void ReportComError();

  // The link's call; its status goes to LastResult, the server's reason to LastReason.
  std::uint32_t Call(const TPathCall& call, Variant& value);
  // The reason a server's error message gives after its text: what follows its first ": "
  // ("Execution error: Cannot read file ..." gives "Cannot read file ..."); empty when it
  // gives none.
  static std::string ReasonOf(const std::string& message);

  AutomationLink& Link;
  CDeviceFramework* OwnerDevice = nullptr;
  bool Connected = false;
  std::int32_t LastResult = 0;
  // The reason the server gave with the last call's error; empty after a success, a failure
  // of the link or of the bridge's own steps (the caller clears it before them).
  std::string LastReason;
};
