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
    case Row::Common_CLS: CommonCLS(); return;
    case Row::Common_ESE: CommonEnable(unit, false); return;
    case Row::Common_ESE_Q: QueueUnsigned(Regs.EventStatusEnable); return;
    case Row::Common_ESR_Q: CommonESR(); return;
    case Row::Common_OPC: SetEventStatus(static_cast<std::uint8_t>(Regs.EventStatus | EventOperationComplete)); return;
    // Every command has finished when the next one starts.
    case Row::Common_OPC_Q: QueueResponse("1"); return;
    case Row::Common_SRE: CommonEnable(unit, true); return;
    case Row::Common_SRE_Q: QueueUnsigned(Regs.ServiceRequestEnable); return;
    case Row::Common_STB_Q: QueueUnsigned(Regs.StatusByte); return;
    case Row::Common_WAI: return;
    case Row::SYSTem_ERRor_NEXT_Q: SystemError(); return;
    case Row::SYSTem_VERSion_Q: return;
    case Row::MMEMory_TRANsfer_Q: TransferFile(unit); return;
    case Row::SYSTem_LOCal: GoToLocal(); return;
    case Row::FORMat_DATA: FormatSetting(unit, false); return;
    case Row::FORMat_DATA_Q:
      QueueResponse(Format == DataFormatReal ? "REAL" : Format == DataFormatReal32 ? "REAL32" : "ASC");
      return;
    case Row::FORMat_BORDer: FormatSetting(unit, true); return;
    case Row::FORMat_BORDer_Q: QueueResponse(Order == ByteOrderSwapped ? "SWAP" : "NORM"); return;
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
