// The program-message executor and the common commands that the device answers itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/DeviceFramework.h"
#include "bridge/ScpiReplies.h"
#include "bridge/ScpiValues.h"

void CDeviceFramework::ExecuteMessage(DeviceMsgBuffer& buffer) {
  if (Running) return;
  Running = true;
  if (buffer.DataLength >= buffer.Size) {
    PushError(ScpiHeaderError);
  } else {
    // The message is read by its length: a NUL inside it is an ordinary byte, so nothing
    // is written after the data.
    const std::string_view message(reinterpret_cast<const char*>(buffer.Data), buffer.DataLength);
    std::size_t cursor = 0;
    for (bool first = true;; first = false) {
      const int code = Parser.ParseMessageUnit(message, cursor, first, Unit);
      if (code == ScpiNoMoreUnits) break;
      if (code != ScpiOk) {
        PushError(code);
        break;
      }
      Dispatch(Unit);
    }
  }
  FlushResponse();
  Running = false;
  RunPendingCalls();
}

void CDeviceFramework::Dispatch(const ScpiUnit& unit) {
  switch (unit.Row) {
    case 0: CommonCLS(); return;
    case 1: CommonEnable(unit, false); return;
    case 2: QueueUnsigned(Regs.EventStatusEnable); return;
    case 3: CommonESR(); return;
    case 5: SetEventStatus(static_cast<std::uint8_t>(Regs.EventStatus | EventOperationComplete)); return;
    // Every command has finished when the next one starts.
    case 6: QueueResponse("1"); return;
    case 8: CommonEnable(unit, true); return;
    case 9: QueueUnsigned(Regs.ServiceRequestEnable); return;
    case 10: QueueUnsigned(Regs.StatusByte); return;
    case 12: return;  // *WAI
    case 13: SystemError(); return;
    case 14: return;  // SYSTem:VERSion?
    case 177: TransferFile(unit); return;
    case 181: GoToLocal(); return;
    case 184: FormatSetting(unit, false); return;
    case 185: QueueResponse(Format == DataFormatReal ? "REAL" : Format == DataFormatReal32 ? "REAL32" : "ASC"); return;
    case 186: FormatSetting(unit, true); return;
    case 187: QueueResponse(Order == ByteOrderSwapped ? "SWAP" : "NORM"); return;
    default: break;
  }
  if (const ScpiHandler* handler = Handlers.Find(unit.Row)) {
    (*handler)(*this, unit);
  } else {
    // A command the table knows and nobody answers must not look as if it had worked.
    PushError(ScpiExecutionError);
  }
}

// The main program's part of *CLS may fail; its error is queued after the clear, so that
// it is not wiped by it and the status byte shows it.
void CDeviceFramework::CommonCLS() {
  if (!Errors.empty()) {
    Errors.clear();
    SetStatusByte(static_cast<std::uint8_t>(Regs.StatusByte & ~StatusErrorQueue));
  }
  Calling = true;
  const int code = Calls.CLS();
  Calling = false;
  if (Regs.EventStatus != 0) SetEventStatus(0);
  SetStatusByte(0);
  // Errors of the bus that arrived while the call waited stay, and so does their bit.
  if (!Errors.empty()) SetStatusByte(StatusErrorQueue);
  if (code != 0) PushError(code);
}

// *ESE and *SRE: a byte, written without a sign.
void CDeviceFramework::CommonEnable(const ScpiUnit& unit, bool serviceRequest) {
  const ScpiParam& param = unit.Params[0];
  std::uint32_t value = 0;
  if (param.Kind != ScpiParamKind::Numeric || ScpiParamToUnsigned(param, value) != ScpiOk || param.Negative() ||
      value > 255) {
    PushError(222);
    return;
  }
  if (serviceRequest) SetServiceRequestEnable(static_cast<std::uint8_t>(value));
  else SetEventStatusEnable(static_cast<std::uint8_t>(value));
}

void CDeviceFramework::CommonESR() {
  QueueUnsigned(Regs.EventStatus);
  SetEventStatus(0);
}

void CDeviceFramework::SystemError() {
  if (Errors.empty()) {
    QueueResponse("0, No error");
    return;
  }
  const ScpiError entry = Errors.front();
  QueueResponse(std::to_string(entry.ErrorNumber) + ", " + entry.ErrorText);
  if (!Errors.empty()) Errors.pop_front();
  if (Errors.empty()) SetStatusByte(static_cast<std::uint8_t>(Regs.StatusByte & ~StatusErrorQueue));
}

void CDeviceFramework::FormatSetting(const ScpiUnit& unit, bool byteOrder) {
  const ScpiParam& param = unit.Params[0];
  if (param.Kind != ScpiParamKind::Choice) {
    PushError(ScpiDataTypeError);
    return;
  }
  if (byteOrder) Order = param.Item == 0 ? ByteOrderNormal : ByteOrderSwapped;
  else Format = param.Item > DataFormatReal32 ? DataFormatReal32 : param.Item;
}
