#pragma once
// The SCPI error queue's entries and the map from the program's numeric error codes (the
// parser's, the device's and those coming back from the automation server) to the number,
// text and standard event status bit that the bus sees. The numbers keep their sign as the
// instrument has always reported them: positive for its own errors, negative for those
// that SCPI defines.

#include <cstdint>
#include <string>
#include <string_view>

struct ScpiError {
  std::int32_t ErrorNumber = 0;
  std::string ErrorText;
};

// Standard event status bits.
inline constexpr std::uint8_t EventOperationComplete = 1;
inline constexpr std::uint8_t EventQueryError = 4;
inline constexpr std::uint8_t EventDeviceError = 8;
inline constexpr std::uint8_t EventExecutionError = 16;
inline constexpr std::uint8_t EventCommandError = 32;

struct ScpiErrorMapping {
  std::int32_t Number;
  const char* Text;
  std::uint8_t EventBit;
};

// Every int has a mapping; codes the table does not name are -200 "Execution error".
ScpiErrorMapping MapErrorCode(int code);

// The entry that replaces an error arriving at a full queue.
inline constexpr std::int32_t ErrorQueueOverflowNumber = -350;
inline constexpr const char* ErrorQueueOverflowText = "Error queue overflow";

// The queue holds this many errors, and one overflow entry after them.
inline constexpr std::size_t ErrorQueueCapacity = 100;

// An entry's text with the reason after it (SCPI's device-dependent part) is at most this
// long, as SCPI bounds it: the reason is cut to fit.
inline constexpr std::size_t ErrorTextBytes = 255;

// The entry's text for the bus: `text`, then ";" and `reason` (link text, UTF-8) in 7-bit
// ASCII, as IEEE 488.2 sends string data and as a controller's default decoding reads it:
// each byte of the bus's code page above 127, each control byte (a line end would end the
// reply) and a user's text's backslash shown as "\xNN" (two upper-case hex digits). The reason comes
// with its user's texts marked (core/UserText.h). When the whole would pass ErrorTextBytes,
// the user's texts (a file's name, a file's line) are shortened in their middle with "..."
// for what was taken, the widest first, down to 8 bytes of either end and then, where that
// is not enough, to one, so that the reason keeps its end. Only a reason whose own words
// pass the bound is cut from the end. Files inside `dataRoot` are named from it, as a
// controller names them: the folder's own path is none of the network's business. Without
// a reason, `text` alone.
std::string ErrorTextWithReason(const char* text, std::string_view reason, std::string_view dataRoot = {});

// The bytes shown in that ASCII form, as a user's text, as many whole as fit within
// `budget` characters.
std::string ShownInAscii(std::string_view bytes, std::size_t budget);
