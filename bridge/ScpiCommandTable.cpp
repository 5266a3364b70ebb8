// The command table, built from the rows in ScpiCommandTable.inc.

#include "bridge/ScpiCommandTable.h"

namespace {

using enum ScpiUnitKind;

// Supplies the vocabulary in which the rows of the .inc file are written: slots for the parameters
// a header accepts, argument rules for the call and reply forms for its answer. A macro turns each
// row into one entry of a constexpr array. Two compile-time checks then go over the whole array,
// so a misplaced row or a bad alias stops the build, and the array is copied into the table the
// other files use.
constexpr ScpiSlot Num = ScpiNumericSlot();
constexpr ScpiSlot NumStimulus = ScpiNumericSlot({None, ScpiUnitMask({Hertz, Second, Watt, DBm, DBW}), 0});
constexpr ScpiSlot NumResponse = ScpiNumericSlot({None, ScpiUnitMask({DB, Degree, Second, Ratio}), 0});
constexpr ScpiSlot InHertz = ScpiNumericSlot({Hertz, 0, 0});
constexpr ScpiSlot InSeconds = ScpiNumericSlot({Second, 0, 0});
constexpr ScpiSlot InOhms = ScpiNumericSlot({Ohm, 0, 0});
constexpr ScpiSlot InFarads = ScpiNumericSlot({Farad, 0, 0});
constexpr ScpiSlot InHenries = ScpiNumericSlot({Henry, 0, 0});
constexpr ScpiSlot InDB = ScpiNumericSlot({DB, 0, 0});
constexpr ScpiSlot InDegrees = ScpiNumericSlot({Degree, 0, 0});
// Items are parted by "|"; the upper-case part of each is its short form, so MIN and MAX here.
constexpr std::string_view MinMax = "MINimum|MAXimum";
constexpr ScpiSlot MinMaxHertz = ScpiChoiceSlot(MinMax, {Hertz, 0, 0});
constexpr ScpiSlot MinMaxSeconds = ScpiChoiceSlot(MinMax, {Second, 0, 0});
constexpr ScpiSlot MinMaxPower = ScpiChoiceSlot(MinMax, {DBm, ScpiUnitMask({Watt, DBm, DBW}), 0});
constexpr ScpiSlot MinMaxStimulus = ScpiChoiceSlot(MinMax, {None, ScpiUnitMask({Hertz, Second, Watt, DBm, DBW}), 0});
constexpr ScpiSlot Bool = ScpiBooleanSlot();
constexpr ScpiSlot Str = ScpiStringSlot();
constexpr ScpiSlot List = ScpiListSlot();
constexpr ScpiSlot Choice(std::string_view items) { return ScpiChoiceSlot(items); }

// The arguments of a row's call, in the order the member takes them.
constexpr ScpiArgSpec Signed{ScpiRule::Signed};
constexpr ScpiArgSpec Magnitude{ScpiRule::Magnitude};
constexpr ScpiArgSpec Double{ScpiRule::Double};
constexpr ScpiArgSpec Number{ScpiRule::Number};
constexpr ScpiArgSpec Boolean{ScpiRule::Boolean};
constexpr ScpiArgSpec Keyword{ScpiRule::Keyword};
// The last field sets LongForms, so the member gets the item as the table writes it, MAXimum and
// not MAX.
constexpr ScpiArgSpec LongKeyword{ScpiRule::Keyword, 0, false, true};
constexpr ScpiArgSpec Text{ScpiRule::Text};
constexpr ScpiArgSpec RealList{ScpiRule::RealList};
constexpr ScpiArgSpec IntPair{ScpiRule::IntPair};
constexpr ScpiArgSpec MagnitudePair{ScpiRule::MagnitudePair};
constexpr ScpiArgSpec Suffix(int slot) { return {ScpiRule::Suffix, static_cast<std::int8_t>(slot)}; }
[[maybe_unused]] constexpr ScpiArgSpec SuffixMinus1(int slot) {
  // The third field sets Minus1: header suffix 1 reaches the member as 0, for members that count
  // from zero.
  return {ScpiRule::Suffix, static_cast<std::int8_t>(slot), true};
}
[[maybe_unused]] constexpr ScpiArgSpec Constant(int value) {
  // The value is kept in 8 signed bits, so a constant must lie from -128 to 127.
  return {ScpiRule::Constant, static_cast<std::int8_t>(value)};
}

// The replies of the queries.
constexpr ScpiReply AsInteger = ScpiReply::Integer;
constexpr ScpiReply AsUnsigned = ScpiReply::Unsigned;
constexpr ScpiReply AsRegister = ScpiReply::Register16;
constexpr ScpiReply AsReal = ScpiReply::Real;
constexpr ScpiReply AsBoolean = ScpiReply::Boolean;
constexpr ScpiReply AsText = ScpiReply::Text;
constexpr ScpiReply AsRealArray = ScpiReply::RealArray;
constexpr ScpiReply AsAsciiArray = ScpiReply::RealArrayAscii;
constexpr ScpiReply AsIntegerList = ScpiReply::IntegerList;
constexpr ScpiReply AsStringList = ScpiReply::StringList;

// Shared by Get, Put and Method. Use keeps its default, ScpiRowUse::Call, which is what the alias
// check below looks for in a target.
template <class... A>
constexpr ScpiRowCall MakeCall(TMemberKind kind, ScpiReply reply, A... args) {
  static_assert(sizeof...(A) <= 4, "a member takes at most four arguments");
  ScpiRowCall call;
  call.Calls = true;
  call.Kind = kind;
  call.Reply = reply;
  // Places not given keep the default spec, whose rule is Signed and looks like a real argument;
  // only ArgCount tells how many count.
  call.Args = std::array<ScpiArgSpec, 4>{args...};
  call.ArgCount = static_cast<std::uint8_t>(sizeof...(A));
  return call;
}
template <class... A>
constexpr ScpiRowCall Get(ScpiReply reply, A... args) {
  return MakeCall(TMemberKind::Get, reply, args...);
}
template <class... A>
constexpr ScpiRowCall Put(A... args) {
  return MakeCall(TMemberKind::Put, ScpiReply::None, args...);
}
template <class... A>
constexpr ScpiRowCall Method(A... args) {
  return MakeCall(TMemberKind::Method, ScpiReply::None, args...);
}
// A row the device core answers; it may still make its own call through the client.
constexpr ScpiRowCall Core(ScpiRowCall call = {}) {
  // Only Use changes: Core(Put(Boolean)) keeps its call and arguments, while a bare Core() leaves
  // Calls false.
  call.Use = ScpiRowUse::Core;
  return call;
}
constexpr ScpiRowCall Silent() {
  ScpiRowCall call;
  call.Use = ScpiRowUse::Silent;
  return call;
}
// Another spelling of a row: its handler answers.
constexpr ScpiRowCall Alias(Row target) {
  ScpiRowCall call;
  call.Use = ScpiRowUse::Alias;
  // The target is a row name, so a misspelt one does not compile.
  call.Target = target;
  return call;
}
// A row whose work a handler family registers as a function of its own.
[[maybe_unused]] constexpr ScpiRowCall Special() {
  ScpiRowCall call;
  call.Use = ScpiRowUse::Special;
  return call;
}

// The header includes the same .inc with a macro that keeps only the name, which makes the Row
// enum; both expansions follow the file's order, so a name's enum value is its position here. The
// variadic part carries the slots and the call, whose commas would otherwise split it into more
// macro arguments.
#define KVEZO_SCPI_ROW(index, name, pattern, ...) ScpiCommandRow{index, Row::name, #name, pattern, __VA_ARGS__},
constexpr std::array<ScpiCommandRow, ScpiCommandCount> Rows{{
#include "bridge/ScpiCommandTable.inc"
}};
#undef KVEZO_SCPI_ROW

// Compares each written index with the entry's position: if row 7 were left out, position 7 would
// hold index 8. Rows missing at the end are caught too, as the array fills those places with
// entries of index 0.
constexpr bool IndexesInOrder() {
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Index != static_cast<int>(i) || RowIndex(Rows[i].Name) != i) return false;
  return true;
}
static_assert(IndexesInOrder(), "a row of ScpiCommandTable.inc is missing, doubled or out of order");

// An alias names a row that makes a call of its own.
constexpr bool AliasesLeadToCalls() {
  // An alias of an alias is refused as well, so following Target once always reaches a row with
  // its own call. Core, Silent and Special rows cannot be targets either.
  for (const ScpiCommandRow& row : Rows)
    if (row.Call.Use == ScpiRowUse::Alias && Rows[RowIndex(row.Call.Target)].Call.Use != ScpiRowUse::Call) return false;
  return true;
}
static_assert(AliasesLeadToCalls(), "an alias row of ScpiCommandTable.inc names a row without a call");

}  // namespace

// The header's extern declaration gives this copy external linkage, which Rows lacks inside the
// unnamed namespace. Its source is constexpr, so the table is filled before any dynamic
// initialisation runs and start-up code in other files may read it.
const std::array<ScpiCommandRow, ScpiCommandCount> ScpiCommandTable = Rows;
