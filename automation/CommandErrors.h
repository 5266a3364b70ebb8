#pragma once
// The command errors that reach an automation client, each with its exact message, and the
// status words of a reply. A command error is thrown as ECommandError (core/Errors.h); the
// dispatcher turns it into 0x80040000 | (0x200 + code).

#include <cstdint>
#include <string>

#include "core/Errors.h"

struct TCommandErrorText {
  int Code;
  const char* Message;
};

namespace CommandError {
inline constexpr TCommandErrorText HeaderSuffixOutOfRange{114, "Header suffix out of range"};
inline constexpr TCommandErrorText ExecutionError{200, "Execution error"};
inline constexpr TCommandErrorText ExecutionErrorCapital{200, "Execution Error"};
inline constexpr TCommandErrorText ChannelIndexOutOfRange{201, "Channel index out of range"};
inline constexpr TCommandErrorText TraceIndexOutOfRange{202, "Trace index out of range"};
inline constexpr TCommandErrorText MarkerIndexOutOfRange{203, "Marker index out of range"};
inline constexpr TCommandErrorText MarkerNotActive{204, "Marker not active"};
inline constexpr TCommandErrorText InvalidSaveType{205, "Invalid save type specifier"};
inline constexpr TCommandErrorText InvalidTriggerSourceSpecifier{205, "Invalid trigger source specifier"};
inline constexpr TCommandErrorText InvalidSweepType{206, "Invalid sweep type specifier"};
inline constexpr TCommandErrorText InvalidMeasParameter{208, "Invalid measurement parameter specifier"};
inline constexpr TCommandErrorText InvalidFormat{209, "Invalid format specifier"};
inline constexpr TCommandErrorText InvalidDataMath{210, "Invalid data math specifier"};
inline constexpr TCommandErrorText NotInTriggerWait{211, "Trigger system is not in the trigger wait state"};
inline constexpr TCommandErrorText InvalidTriggerSource{211, "Invalid trigger source"};
inline constexpr TCommandErrorText TriggerSourceNotBus{211, "Trigger ignored: the trigger source is not BUS"};
inline constexpr TCommandErrorText InitIgnored{213, "Init ignored"};
inline constexpr TCommandErrorText InvalidLimitData{214, "Invalid limit data"};
inline constexpr TCommandErrorText InvalidSegmentData{215, "Invalid segment data"};
inline constexpr TCommandErrorText InvalidStandardType{216, "Invalid standard type specifier"};
inline constexpr TCommandErrorText InvalidConversion{217, "Invalid conversion specifier"};
inline constexpr TCommandErrorText InvalidGatingShape{218, "Invalid gating shape specifier"};
inline constexpr TCommandErrorText InvalidGatingType{219, "Invalid gating type specifier"};
inline constexpr TCommandErrorText ParameterError{220, "Parameter error"};
inline constexpr TCommandErrorText DataOutOfRange{222, "Data out of range"};
inline constexpr TCommandErrorText IllegalParameterValue{224, "Illegal parameter value"};
inline constexpr TCommandErrorText HardwareNotReady{240, "Hardware error: the instrument is not ready to sweep"};
inline constexpr TCommandErrorText HardwarePowerMeter{240, "Hardware error: power meter"};
inline constexpr TCommandErrorText HardwareLostSweep{240, "Hardware error: the instrument went away during the sweep"};
inline constexpr TCommandErrorText SweepStartedAnew{200,
                                                   "Execution error: the sweep was started anew before it was measured"};
inline constexpr TCommandErrorText SweepAborted{200, "Execution error: the sweep was aborted before it was measured"};
inline constexpr TCommandErrorText MeasurementEnded{
    200, "Execution error: the measurement was ended before its sweep was measured"};
inline constexpr TCommandErrorText FileNameNotFound{256, "File name not found"};
inline constexpr TCommandErrorText StatusSystemCreation{302, "Status Reporting System Creation Error"};
}  // namespace CommandError

[[noreturn]] inline void Raise(const TCommandErrorText& error) {
  throw ECommandError(error.Code, error.Message);
}

// A command error of that code with the reason after its message: "Execution error: the
// sweep was aborted before it was measured".
[[noreturn]] inline void Raise(const TCommandErrorText& error, const std::string& reason) {
  throw ECommandError(error.Code, std::string(error.Message) + ": " + reason);
}

// The status word of a command error with that code (0 for the conversion, file and other
// failures that carry none).
constexpr std::uint32_t CommandErrorStatus(int code) {
  return 0x80040000u | static_cast<std::uint32_t>(0x200 + code);
}

// The status words that are not command errors: the call itself could not be made.
namespace DispatchStatus {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t MemberNotFound = 0x80020003u;  // unknown name or kind
inline constexpr std::uint32_t BadParamCount = 0x8002000Eu;   // argument or step count
inline constexpr std::uint32_t NotImplemented = 0x80004001u;  // member not built yet
}  // namespace DispatchStatus
