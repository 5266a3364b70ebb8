// The command table, built from the rows in ScpiCommandTable.inc.

#include "bridge/ScpiCommandTable.h"

namespace {

using enum ScpiUnitKind;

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
constexpr std::string_view MinMax = "MINimum|MAXimum";
constexpr ScpiSlot MinMaxHertz = ScpiChoiceSlot(MinMax, {Hertz, 0, 0});
constexpr ScpiSlot MinMaxSeconds = ScpiChoiceSlot(MinMax, {Second, 0, 0});
constexpr ScpiSlot MinMaxPower = ScpiChoiceSlot(MinMax, {DBm, ScpiUnitMask({Watt, DBm, DBW}), 0});
constexpr ScpiSlot MinMaxStimulus = ScpiChoiceSlot(MinMax, {None, ScpiUnitMask({Hertz, Second, Watt, DBm, DBW}), 0});
constexpr ScpiSlot Bool = ScpiBooleanSlot();
constexpr ScpiSlot Str = ScpiStringSlot();
constexpr ScpiSlot List = ScpiListSlot();
constexpr ScpiSlot Choice(std::string_view items) { return ScpiChoiceSlot(items); }

#define KVEZO_SCPI_ROW(index, name, pattern, ...) ScpiCommandRow{index, Row::name, #name, pattern, {__VA_ARGS__}},
constexpr std::array<ScpiCommandRow, ScpiCommandCount> Rows{{
#include "bridge/ScpiCommandTable.inc"
}};
#undef KVEZO_SCPI_ROW

constexpr bool IndexesInOrder() {
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Index != static_cast<int>(i) || RowIndex(Rows[i].Name) != i) return false;
  return true;
}
static_assert(IndexesInOrder(), "a row of ScpiCommandTable.inc is missing, doubled or out of order");

}  // namespace

const std::array<ScpiCommandRow, ScpiCommandCount> ScpiCommandTable = Rows;
