#include "bridge/DeviceErrors.h"

#include <algorithm>

#include "bridge/BusText.h"

namespace {

struct Named {
  int Code;
  ScpiErrorMapping Mapping;
};

// Codes with their own entry. "Suffix eror" is what controllers have always been shown.
constexpr Named NamedCodes[] = {
    {101, {101, "Unmatched quote", EventCommandError}},
    {102, {102, "Unmatched bracket", EventCommandError}},
    {103, {103, "Invalid value in numeric list", EventCommandError}},
    {104, {-104, "Data type error", EventCommandError}},
    {105, {-105, "GET not allowed", EventCommandError}},
    {106, {106, "Numeric parameter overflow", EventCommandError}},
    {107, {107, "Wrong units in numeric data", EventCommandError}},
    {108, {-108, "Parameter not allowed", EventCommandError}},
    {109, {-109, "Missing parameter", EventCommandError}},
    {110, {-110, "Command header error", EventCommandError}},
    {114, {-114, "Header suffix out of range", EventCommandError}},
    {115, {115, "Input buffer is full", EventCommandError}},
    {130, {-130, "Suffix eror", EventCommandError}},
    {201, {201, "Invalid channel index", EventExecutionError}},
    {202, {202, "Invalid trace index", EventExecutionError}},
    {203, {203, "Invalid marker index", EventExecutionError}},
    {204, {204, "Marker is not active", EventExecutionError}},
    {205, {205, "Invalid save type specifier", EventExecutionError}},
    {206, {206, "Invalid sweep type specifier", EventExecutionError}},
    {207, {207, "Invalid trigger source specifier", EventExecutionError}},
    {208, {208, "Invalid measurement parameter specifier", EventExecutionError}},
    {209, {209, "Invalid format specifier", EventExecutionError}},
    {210, {210, "Invalid data math specifier", EventExecutionError}},
    {211, {-211, "Trigger ignored", EventExecutionError}},
    {213, {-213, "Init ignored", EventExecutionError}},
    {214, {214, "Invalid limit data", EventExecutionError}},
    {215, {215, "Invalid segment data", EventExecutionError}},
    {216, {216, "Invalid standard type specifier", EventExecutionError}},
    {217, {217, "Invalid conversion specifier", EventExecutionError}},
    {218, {218, "Invalid gating shape specifier", EventExecutionError}},
    {219, {219, "Invalid gating type specifier", EventExecutionError}},
    {220, {-220, "Parameter error", EventExecutionError}},
    {222, {-222, "Data out of range", EventExecutionError}},
    {224, {-224, "Illegal parameter value", EventExecutionError}},
    {240, {-240, "Hardware error", EventExecutionError}},
    {256, {-256, "File name not found", EventExecutionError}},
    {302, {302, "Status reporting system error", EventDeviceError}},
    {310, {-310, "System error", EventDeviceError}},
    {403, {403, "Query ignored", EventQueryError}},
    {404, {404, "Query truncated", EventQueryError}},
    {410, {-410, "Query INTERRUPTED", EventQueryError}},
    {420, {-420, "Query UNTERMINATED", EventQueryError}},
};

constexpr ScpiErrorMapping CommandError{-100, "Command error", EventCommandError};
constexpr ScpiErrorMapping DeviceError{-300, "Device-specific error", EventDeviceError};
constexpr ScpiErrorMapping QueryError{-400, "Query error", EventQueryError};
constexpr ScpiErrorMapping ExecutionError{-200, "Execution error", EventExecutionError};

}  // namespace

ScpiErrorMapping MapErrorCode(int code) {
  for (const Named& named : NamedCodes)
    if (named.Code == code) return named.Mapping;
  // The classes: what is left of 100-199, 300-399 and 400-499; everything else, the
  // unnamed codes of 200-299 among them, is an execution error.
  if (code >= 100 && code <= 199) return CommandError;
  if (code >= 300 && code <= 399) return DeviceError;
  if (code >= 400 && code <= 499) return QueryError;
  return ExecutionError;
}

namespace {

// Printable ASCII but the backslash stands for itself; every other byte takes "\xNN".
bool ShownAsIs(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }
std::size_t ShownWidth(unsigned char c) { return ShownAsIs(c) ? 1 : 4; }

std::size_t ShownWidth(std::string_view bytes) {
  std::size_t width = 0;
  for (char c : bytes) width += ShownWidth(static_cast<unsigned char>(c));
  return width;
}

constexpr std::string_view CutMark = "...";
// What a name shortened in its middle keeps at least of its start and of its end.
constexpr std::size_t KeptNameEnds = 8;

// Shortens the widest quoted text of `bytes` in its middle, with CutMark in place of what
// it took, until the whole is shown within `budget` or no quoted text can give more: a
// reason's end says why, and a name's end is its kind. False when it did not fit so.
bool ShortenQuotedTexts(std::string& bytes, std::size_t budget) {
  for (;;) {
    const std::size_t width = ShownWidth(bytes);
    if (width <= budget) return true;
    // The quoted texts: each '"' opens one that the next closes.
    std::size_t best = std::string::npos, bestEnd = 0, bestWidth = 0;
    for (std::size_t open = bytes.find('"'); open != std::string::npos;) {
      const std::size_t close = bytes.find('"', open + 1);
      if (close == std::string::npos) break;
      const std::string_view inside(bytes.data() + open + 1, close - open - 1);
      const std::size_t w = ShownWidth(inside);
      if (inside.size() > 2 * KeptNameEnds + CutMark.size() && w > bestWidth) {
        best = open + 1;
        bestEnd = close;
        bestWidth = w;
      }
      open = bytes.find('"', close + 1);
    }
    if (best == std::string::npos) return false;
    // Take bytes from the middle outwards until enough width is gone for the mark too.
    const std::size_t need = width - budget + CutMark.size();
    std::size_t from = best + (bestEnd - best) / 2, to = from, taken = 0;
    const std::size_t lowest = best + KeptNameEnds, highest = bestEnd - KeptNameEnds;
    bool left = true;
    while (taken < need && (from > lowest || to < highest)) {
      if ((left && from > lowest) || to >= highest) {
        taken += ShownWidth(static_cast<unsigned char>(bytes[--from]));
      } else {
        taken += ShownWidth(static_cast<unsigned char>(bytes[to++]));
      }
      left = !left;
    }
    bytes.replace(from, to - from, CutMark);
    if (taken < need) continue;  // that text is as short as it goes: the next one, or none
  }
}

}  // namespace

std::string ShownInAscii(std::string_view bytes, std::size_t budget) {
  std::string shown;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown.size() + ShownWidth(byte) > budget) break;
    if (ShownAsIs(byte)) {
      shown += c;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += Hex[byte >> 4];
      shown += Hex[byte & 15];
    }
  }
  return shown;
}

std::string ErrorTextWithReason(const char* text, std::string_view reason, std::string_view dataRoot) {
  std::string entry(text);
  if (reason.empty() || entry.size() + 1 >= ErrorTextBytes) return entry;
  std::string named(reason);
  while (!dataRoot.empty() && dataRoot.back() == '/') dataRoot.remove_suffix(1);
  if (!dataRoot.empty()) {
    const std::string inside = std::string(dataRoot) + "/";
    for (std::size_t at; (at = named.find(inside)) != std::string::npos;) named.erase(at, inside.size());
  }
  std::string bus = TextFromBstr(named);
  const std::size_t budget = ErrorTextBytes - entry.size() - 1;
  ShortenQuotedTexts(bus, budget);
  return entry + ";" + ShownInAscii(bus, budget);
}
