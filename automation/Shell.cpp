/*
 * Runs one line of path text through the parser and the dispatcher and formats the outcome as
 * text; a line that fails to parse never reaches the dispatcher.
 */
#include "automation/Shell.h"

#include "remote/PathText.h"

namespace {
constexpr std::uint32_t InvalidArgument = 0x80070057u;
}

std::string FormatReply(const TAutomationReply& reply, TMemberKind kind) {
  if (!reply.Ok()) return FormatPathError(reply.Status, reply.Message, reply.Interface);
  if (reply.Node) {
    const TContract& contract = TContract::Get();
    std::string out = "node ";
    out += contract.Interfaces[static_cast<std::size_t>(reply.Node->Interface)].Name;
    // Indexes print as captured, counted from 0: captures 0 and 2 give " 0 2" after the interface
    // name.
    for (std::size_t i = 0; i < reply.Node->Count; ++i) out += ' ' + std::to_string(reply.Node->Index[i]);
    return out;
  }
  if (kind != TMemberKind::Get) return FormatPathDone(reply.Message);
  return FormatPathValue(reply.Value);
}

std::string RunPathText(const TDispatcher& dispatcher, std::string_view line) {
  TPathCall call;
  std::string error;
  if (!ParsePathCall(line, call, error)) return FormatPathError(InvalidArgument, error, "");
  return FormatReply(dispatcher.Call(call), call.Kind);
}
