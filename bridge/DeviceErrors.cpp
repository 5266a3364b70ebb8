#include "bridge/DeviceErrors.h"

#include <algorithm>

#include "bridge/BusText.h"
#include "core/UserText.h"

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

// Printable ASCII stands for itself, but for a user's backslash, so that no name reads as an
// escape: the program's words keep theirs ("the control character \x01"). Every other byte
// takes "\xNN".
bool ShownAsIs(unsigned char c, bool user) { return c >= 0x20 && c < 0x7F && !(user && c == '\\'); }
std::size_t ShownWidth(unsigned char c, bool user) { return ShownAsIs(c, user) ? 1 : 4; }

std::size_t ShownWidth(std::string_view bytes, bool user) {
  std::size_t width = 0;
  for (char c : bytes) width += ShownWidth(static_cast<unsigned char>(c), user);
  return width;
}

// Appends the bytes so shown, as many whole as fit within `budget` characters of `shown`.
// False when one did not fit.
bool AppendShown(std::string& shown, std::string_view bytes, bool user, std::size_t budget) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown.size() + ShownWidth(byte, user) > budget) return false;
    if (ShownAsIs(byte, user)) {
      shown += c;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += Hex[byte >> 4];
      shown += Hex[byte & 15];
    }
  }
  return true;
}

constexpr std::string_view CutMark = "...";
// What a user's text shortened in its middle keeps at least of its start and of its end,
// while that is enough: a name's end is its kind. Then each keeps one byte of either end.
constexpr std::size_t KeptNameEnds[] = {8, 1};

std::size_t ShownWidth(const TMessageParts& parts) {
  std::size_t width = 0;
  for (const TMessagePart& part : parts) width += ShownWidth(part.Text, part.User);
  return width;
}

// Takes at least `need` shown characters out of the text's middle, outwards, keeping `ends`
// bytes of either end, and puts CutMark in their place.
void CutMiddle(std::string& text, std::size_t need, std::size_t ends) {
  std::size_t from = text.size() / 2, to = from, taken = 0;
  const std::size_t lowest = ends, highest = text.size() - ends;
  bool left = true;
  while (taken < need && (from > lowest || to < highest)) {
    if ((left && from > lowest) || to >= highest) {
      taken += ShownWidth(static_cast<unsigned char>(text[--from]), true);
    } else {
      taken += ShownWidth(static_cast<unsigned char>(text[to++]), true);
    }
    left = !left;
  }
  text.replace(from, to - from, CutMark);
}

// Shortens the widest user's text in its middle, and the next, until the whole is shown
// within `budget`: the program's words say why, so they stay whole. The parts know where
// each user's text begins and ends, whatever quotes it holds. False when even texts cut to
// their ends leave it too wide.
bool ShortenUserTexts(TMessageParts& parts, std::size_t budget) {
  for (const std::size_t ends : KeptNameEnds) {
    for (;;) {
      const std::size_t width = ShownWidth(parts);
      if (width <= budget) return true;
      TMessagePart* widest = nullptr;
      std::size_t widestWidth = 0;
      for (TMessagePart& part : parts) {
        const std::size_t w = ShownWidth(part.Text, true);
        if (part.User && part.Text.size() > 2 * ends + CutMark.size() && w > widestWidth) {
          widest = &part;
          widestWidth = w;
        }
      }
      if (!widest) break;
      CutMiddle(widest->Text, width - budget + CutMark.size(), ends);
    }
  }
  return ShownWidth(parts) <= budget;
}

}  // namespace

std::string ShownInAscii(std::string_view bytes, std::size_t budget) {
  std::string shown;
  AppendShown(shown, bytes, true, budget);
  return shown;
}

std::string ErrorTextWithReason(const char* text, std::string_view reason, std::string_view dataRoot) {
  std::string entry(text);
  if (reason.empty() || entry.size() + 1 >= ErrorTextBytes) return entry;
  TMessageParts parts = PartsOfMarked(reason);
  // The program names its files so already; a reason from elsewhere is named the same way.
  NameFilesFromDataFolder(parts, dataRoot);
  for (TMessagePart& part : parts) part.Text = TextFromBstr(part.Text);
  const std::size_t budget = ErrorTextBytes - entry.size() - 1;
  ShortenUserTexts(parts, budget);
  std::string shown;
  for (const TMessagePart& part : parts)
    if (!AppendShown(shown, part.Text, part.User, budget)) break;
  return entry + ";" + shown;
}
