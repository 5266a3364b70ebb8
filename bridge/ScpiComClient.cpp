#include "bridge/ScpiComClient.h"

#include "bridge/DeviceFramework.h"

bool ScpiComClient::EnsureConnected() {
  if (Connected) return true;
  const std::uint32_t status = Link.Connect();
  if (status == 0) {
    Connected = true;
    LastResult = 0;
    return true;
  }
  // Only a session that answered the wrong way stands for the broken session object; a
  // server that is absent or went away is an ordinary execution error.
  LastResult = status == StatusProtocolError ? ScpiComSystemError : static_cast<std::int32_t>(status);
  return false;
}

int ScpiComClient::ErrorCodeOf(std::int32_t result) {
  if (result >= 100 && result <= 499) return result;
  const int code = static_cast<int>(static_cast<std::uint32_t>(result) & 0xFFFFu) - 512;
  if (code >= 100 && code <= 499) return code;
  return 200;
}

void ScpiComClient::ReportComError() {
  if (OwnerDevice) OwnerDevice->PushError(ErrorCode());
}

std::uint32_t ScpiComClient::Call(const TPathCall& call, Variant& value) {
  const std::uint32_t status = Link.Call(call, value);
  LastResult = static_cast<std::int32_t>(status);
  // A failure with no command error of its own (a file refused, a write that failed) says
  // its whole message as the reason, which names the file first; a command error's message
  // begins with the error's own text, which the queue's entry already carries.
  if (status == 0)
    LastReason.clear();
  else if ((status & 0xFFFFu) == 0x200u)
    LastReason = Link.Message();
  else
    LastReason = ReasonOf(Link.Message());
  return status;
}

std::string ScpiComClient::ReasonOf(const std::string& message) {
  const std::size_t colon = message.find(": ");
  return colon == std::string::npos ? std::string() : message.substr(colon + 2);
}
