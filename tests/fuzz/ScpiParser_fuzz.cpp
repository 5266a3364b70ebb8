// A whole program message through the parser as the executor runs it: unit by unit until
// the message ends or the first code. Every unit gives a row or exactly one code and moves
// the cursor; a second run and the plain walk over every row give the same output; every
// record the parser hands on converts as the handlers will convert it.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParser.h"
#include "bridge/ScpiValues.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ScpiListWalk.h"

namespace {

// Runs each message three times and compares the recorded outcomes: twice through one indexed
// parser, so that anything left over from the first run would show in the second, and once through
// a parser that walks the rows plainly. Run steps through the units, checks cursor, code, row and
// path after each, and stores an Outcome. CheckRecord holds every parameter against the slot of
// the row found. SameOutcome then compares the runs unit by unit, and the unit itself counts only
// when the code is 0.
struct Outcome {
  int Code = 0;
  std::size_t Cursor = 0;
  ScpiUnit Unit;
};

// Texts are compared by address and length, not by content: all runs read the same buffer, so
// equal characters from another place in the message count as a difference.
bool SameParam(const ScpiParam& a, const ScpiParam& b) {
  return a.Kind == b.Kind && a.Mantissa == b.Mantissa && a.Exponent == b.Exponent && a.Flags == b.Flags &&
         a.Unit == b.Unit && a.On == b.On && a.Item == b.Item && a.Quote == b.Quote && a.Text.data() == b.Text.data() &&
         a.Text.size() == b.Text.size();
}

bool SameOutcome(const Outcome& a, const Outcome& b) {
  if (a.Code != b.Code || a.Cursor != b.Cursor) return false;
  if (a.Code != 0) return true;
  if (a.Unit.Row != b.Unit.Row || a.Unit.Suffixes != b.Unit.Suffixes) return false;
  for (std::size_t k = 0; k < a.Unit.Params.size(); ++k)
    if (!SameParam(a.Unit.Params[k], b.Unit.Params[k])) return false;
  return true;
}

bool Inside(std::string_view part, std::string_view message) {
  // An empty part passes wherever it points, since a default view has no address inside the
  // message.
  return part.empty() || (part.data() >= message.data() && part.data() + part.size() <= message.data() + message.size());
}

void CheckRecord(const ScpiParam& p, const ScpiSlot& slot, std::string_view message) {
  switch (p.Kind) {
    case ScpiParamKind::Numeric: {
      // A choice slot with a fallback takes a number in place of a word, so both slot types are
      // accepted and the unit check below applies to both.
      FuzzCheck(slot.Type == ScpiSlotType::Numeric || (slot.Type == ScpiSlotType::Choice && slot.Fallback),
                "a number in a slot that takes none");
      FuzzCheck(slot.Units.Takes(p.Unit), "a unit the slot does not take");
      double value = 0.0;
      FuzzCheck(ScpiParamToDouble(p, value) == 0 && std::isfinite(value), "a number does not convert");
      std::uint32_t u = 0;
      const int code = ScpiParamToUnsigned(p, u);
      FuzzCheck(code == 0 || code == 106, "an unsigned conversion code");
      std::int32_t s = 0;
      const int signedCode = ScpiParamToSigned(p, s);
      FuzzCheck(signedCode == 0 || signedCode == 106, "a signed conversion code");
      double number = 0.0;
      FuzzCheck(ScpiParamToNumber(p, number) == 0 && !std::isnan(number), "a number does not turn into a setting");
      break;
    }
    case ScpiParamKind::Boolean:
      FuzzCheck(slot.Type == ScpiSlotType::Boolean, "a boolean in a slot that takes none");
      break;
    case ScpiParamKind::Choice: {
      FuzzCheck(slot.Type == ScpiSlotType::Choice && p.Text == slot.Choices, "a choice from another list");
      // There is one item more than there are bars: "MINimum|MAXimum" has one bar and two items,
      // so Item may be 0 or 1.
      std::size_t items = 1;
      for (char c : slot.Choices) items += c == '|';
      FuzzCheck(p.Item < items, "a choice item past its list");
      break;
    }
    case ScpiParamKind::String:
      FuzzCheck(slot.Type == ScpiSlotType::String, "a string in a slot that takes none");
      FuzzCheck(Inside(p.Text, message), "a string outside the message");
      break;
    case ScpiParamKind::List: {
      FuzzCheck(slot.Type == ScpiSlotType::List, "a list in a slot that takes none");
      FuzzCheck(Inside(p.Text, message), "a list outside the message");
      // The callback does nothing because WalkScpiList itself checks that the list ends and that
      // its elements read.
      WalkScpiList(p, [](std::size_t, std::size_t, int, const ScpiParam&, bool, const ScpiParam&) {});
      std::vector<double> values;
      FuzzCheck(ScpiNumbersToDoubles(p, values) == values.size(), "the count of a list's numbers");
      break;
    }
    case ScpiParamKind::None:
      // Run passes every parameter position, used or not, so an empty record is right only where
      // the row has no slot.
      FuzzCheck(slot.Type == ScpiSlotType::None, "a slot in use left empty");
      break;
  }
}

void Run(ScpiParser& parser, std::string_view message, std::vector<Outcome>& outcomes) {
  outcomes.clear();
  std::size_t cursor = 0;
  // True for the opening unit alone; the parser object is reused, and this marks the start of a
  // new message.
  for (bool first = true;; first = false) {
    Outcome o;
    const std::size_t before = cursor;
    o.Code = parser.ParseMessageUnit(message, cursor, first, o.Unit);
    o.Cursor = cursor;
    FuzzCheck(cursor <= message.size(), "the cursor past the message");
    if (o.Code == ScpiNoMoreUnits) {
      FuzzCheck(cursor == message.size(), "no unit left before the end");
      outcomes.push_back(o);
      return;
    }
    // This also bounds the loop: each unit takes at least one character, so the message must run
    // out.
    FuzzCheck(cursor > before, "the cursor did not advance");
    // The cursor rests on the separator and not behind it. The size is tested first, so the index
    // stays within the message.
    FuzzCheck(cursor == message.size() || message[cursor] == ';', "a unit ends elsewhere than at ';' or the end");
    outcomes.push_back(o);
    if (o.Code != 0) {
      FuzzCheck(o.Unit.Row == NoRow, "a code and a row at once");
      FuzzCheck(o.Code == 101 || o.Code == 102 || o.Code == 104 || o.Code == 106 || o.Code == 107 ||
                    o.Code == 108 || o.Code == 109 || o.Code == 110,
                "a code outside the table");
      FuzzCheck(parser.CurrentPath().empty(), "the path outlives a stopped message");
      return;
    }
    // Must come before the table lookup below, which uses this index.
    FuzzCheck(RowIndex(o.Unit.Row) < ScpiCommandCount, "a row outside the table");
    FuzzCheck(Inside(parser.CurrentPath(), message), "the path outside the message");
    for (std::uint32_t s : o.Unit.Suffixes) FuzzCheck(s >= 1 && s <= 16, "a suffix outside 1 to 16");
    const ScpiCommandRow& row = ScpiCommandTable[RowIndex(o.Unit.Row)];
    for (std::size_t k = 0; k < o.Unit.Params.size(); ++k) CheckRecord(o.Unit.Params[k], row.Slots[k], message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  // The parsers live across inputs, so results must not depend on earlier messages. The vectors
  // keep their storage, but their old views point into past input; Run clears them before use.
  static ScpiParser indexed;
  static ScpiParser plain(ScpiParser::Walk::Plain);
  static std::vector<Outcome> first;
  static std::vector<Outcome> again;
  static std::vector<Outcome> walked;
  Run(indexed, message, first);
  Run(indexed, message, again);
  Run(plain, message, walked);
  // The sizes must agree first, because the loop indexes all three vectors by the length of one.
  FuzzCheck(first.size() == again.size() && first.size() == walked.size(), "runs stop at different units");
  for (std::size_t n = 0; n < first.size(); ++n) {
    FuzzCheck(SameOutcome(first[n], again[n]), "a second run differs");
    FuzzCheck(SameOutcome(first[n], walked[n]), "the index differs from the plain walk");
  }
  return 0;
}
