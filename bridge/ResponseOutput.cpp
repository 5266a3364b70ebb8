// The output path: every reply of a message is appended to its one response message, which
// is queued with the transport when the message ends.

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/DeviceFramework.h"
#include "bridge/ScpiReplies.h"

// Gives the free part of the output buffer, into which a writer puts its bytes before SendResponse
// counts them in. Behind an earlier reply one byte is left for the separator: with ResponseLength
// 5 the span begins at 6 and the ';' will go to 5. A full buffer gives an empty span.
std::span<std::uint8_t> CDeviceFramework::ResponseSpace() {
  const std::size_t start = ResponseLength == 0 ? 0 : ResponseLength + 1;
  if (start >= OutputBuffer.Size) return {};
  return {OutputBuffer.Data + start, OutputBuffer.Size - start};
}

void CDeviceFramework::SendResponse(std::size_t length) {
  if (length == 0) {
    PushError(403);
    return;
  }
  // A reply to a message that asked nothing is not wanted.
  if (Port.QueryDetected() != DeviceStatus::Success) return;
  // Measured before the separator is written, since that moves ResponseLength and with it the
  // start of the space.
  const std::size_t room = ResponseSpace().size();
  length = std::min(length, room);
  if (length == 0) return;
  // With 5 bytes held and 3 new ones already at 6, the ';' goes to 5 and the length becomes 6,
  // then 9.
  if (ResponseLength != 0) OutputBuffer.Data[ResponseLength++] = ';';
  ResponseLength += length;
  SetStatusByte(static_cast<std::uint8_t>(Regs.StatusByte | StatusMessageAvailable));
  // While Running is set, replies gather in the buffer; otherwise this one goes out at once.
  if (!Running) FlushResponse();
}

void CDeviceFramework::FlushResponse() {
  if (ResponseLength == 0) return;
  OutputBuffer.DataLength = ResponseLength;
  // Cleared whether or not the queueing succeeds, so the next reply starts at offset 0.
  ResponseLength = 0;
  if (Port.QueueResponseMsg(OutputBuffer, true) == DeviceStatus::Success) {
    ResponseQueued = true;
  } else if (!ResponseQueued) {
    // Nothing will be read, so no output event will clear MAV.
    SetStatusByte(static_cast<std::uint8_t>(Regs.StatusByte & ~StatusMessageAvailable));
  }
}

void CDeviceFramework::QueueResponse(std::string_view text) {
  const std::span<std::uint8_t> space = ResponseSpace();
  std::size_t length = text.size();
  if (length > space.size()) {
    PushError(404);
    length = space.size();
    // SendResponse would add a 403 to the 404 for a length of 0.
    if (length == 0) return;
  }
  // An empty view may hold a null pointer, which memcpy must not get even for no bytes.
  if (length != 0) std::memcpy(space.data(), text.data(), length);
  SendResponse(length);
}

void CDeviceFramework::QueueUnsigned(std::uint32_t value) { QueueResponse(FormatScpiUnsigned(value)); }

void CDeviceFramework::QueueInteger(std::int32_t value) { QueueResponse(FormatScpiInteger(value)); }

void CDeviceFramework::QueueReal(double value) {
  char text[ScpiRealTextSize];
  const char* end = WriteScpiReal(text, value);
  QueueResponse(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void CDeviceFramework::QueueBoolean(int value) { QueueResponse(value != 0 ? "1" : "0"); }

void CDeviceFramework::QueueArray(const Variant& values, bool binaryAllowed) {
  if (binaryAllowed && Format != DataFormatAscii) {
    QueueBinaryBlock(values);
    return;
  }
  std::string text;
  if (const int code = FormatRealList(values, text); code != 0) {
    PushError(code);
    return;
  }
  QueueResponse(text);
}

void CDeviceFramework::QueueBinaryBlock(const Variant& values) {
  std::size_t written = 0;
  // The block is built in place behind the replies already held; ResponseLength moves only in
  // SendResponse, so a failed build leaves those replies as they were.
  if (const int code = BuildBinaryBlock(values, ResponseSpace(), Format != DataFormatReal32, Order == ByteOrderNormal,
                                        written);
      code != 0) {
    PushError(code);
    return;
  }
  SendResponse(written);
}
