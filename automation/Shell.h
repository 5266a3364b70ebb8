#pragma once
// The in-process shell: one path call as text in, its reply as text out, in the path form
// of remote/PathText.h: a query's value, "ok" after a put or a method (with the member's
// note, when it left one, in quotes behind it), "node" and the interface and captured
// indexes for a getter called last, or "error 0xHHHHHHHH "message" [interface]".

#include <string>
#include <string_view>

#include "automation/Call.h"
#include "automation/Dispatcher.h"

// The reply of a call of that kind in the path form.
std::string FormatReply(const TAutomationReply& reply, TMemberKind kind);

// Reads, calls and answers one line; a line that does not read as a call gives an error
// reply with status 0x80070057 and the reader's message.
std::string RunPathText(const TDispatcher& dispatcher, std::string_view line);
