/*
 * Supplies the starting values of the display formats and turns a table row into a trace's own
 * editable record. The rows hold both languages as pointers to literals, while a record picks one
 * language and keeps its own strings. Later changes of scale or reference therefore stay within
 * that record, and the constant table keeps the defaults.
 */
#include "traces/Format.h"

#include "traces/Trace.h"

namespace {

constexpr TLangText None{"", ""};
constexpr TLangText Db{"дБ", "dB"};
constexpr TLangText Degree{"`", "`"};
constexpr TLangText Unit{"", "U"};
// Goes in the per-division text of the Smith and polar rows, whose first number is the full scale,
// not a step per division.
constexpr TLangText UnitFullScale{"", "U FS"};
constexpr TLangText PerDiv{"/дел", "/Div"};
constexpr TLangText UnitPerDiv{"/дел", "U/Div"};
constexpr TLangText DegreePerDiv{"`/дел", "`/Div"};

constexpr TChartKind Rect = TChartKind::Rectangular;
constexpr TChartKind Smith = TChartKind::Smith;
constexpr TChartKind Polar = TChartKind::Polar;

}  // namespace

// Fields are positional, and the reference position comes before the reference value. In the SWR
// row, 1, 0, 1 means 1 per division with the value 1 on the bottom line, whereas Log Mag's 10, 5,
// 0 puts 0 dB five divisions up. A row left out would still compile: the last entry would be
// zero-filled, and its null texts must not reach the std::string members of TFormat.
const std::array<TFormatInfo, FormatCount> FormatTable = {{
    {10, 5, 0, Db, false, None, true, Db, {"дБ/дел", "dB/Div"}, {"Ампл лог", "Log Mag"}, Rect, 1, false},
    {1, 0, 1, None, true, None, true, None, PerDiv, {"КСВН", "SWR"}, Rect, 0.1, false},
    {40, 5, 0, Degree, false, None, true, Degree, DegreePerDiv, {"Фаза", "Phase"}, Rect, 1, false},
    {100, 5, 0, Degree, false, None, true, Degree, DegreePerDiv, {"Фаза>180", "Ex Phase"}, Rect, 1, false},
    {1e-8, 5, 0, {"с", "s"}, true, None, true, {"с", "s"}, {"с/дел", "s/Div"}, {"ГВЗ", "Delay"}, Rect, 1e-15, true},
    {0.1, 5, 0, Unit, true, None, true, Unit, UnitPerDiv, {"Ампл лин", "Lin Mag"}, Rect, 1e-15, true},
    {0.2, 5, 0, Unit, true, None, true, Unit, UnitPerDiv, {"Реал", "Real"}, Rect, 1e-15, true},
    {0.2, 5, 0, Unit, true, None, true, Unit, UnitPerDiv, {"Мним", "Imag"}, Rect, 1e-15, true},
    {1, 5, 0, Db, false, Degree, false, Unit, UnitFullScale, {"Вольп(Лог)", "Smith(Log)"}, Smith, 1e-15, true},
    {1, 5, 0, Unit, true, Degree, false, Unit, UnitFullScale, {"Вольп(Лин)", "Smith(Lin)"}, Smith, 1e-15, true},
    {1, 5, 0, Unit, true, Unit, true, Unit, UnitFullScale, {"Вольп(Re/Im)", "Smith(Re/Im)"}, Smith, 1e-15, true},
    {1, 5, 0, {"@", "@"}, true, {"@", "@"}, true, Unit, UnitFullScale, {"Вольп(R+jX)", "Smith(R+jX)"}, Smith, 1e-15, true},
    {1, 5, 0, {"См", "S"}, true, {"См", "S"}, true, Unit, UnitFullScale, {"Вольп(G+jB)", "Smith(G+jB)"}, Smith, 1e-15, true},
    {1, 5, 0, Db, false, Degree, false, Unit, UnitFullScale, {"Поляр(Лог)", "Polar(Log)"}, Polar, 1e-15, true},
    {1, 5, 0, Unit, true, Degree, false, Unit, UnitFullScale, {"Поляр(Лин)", "Polar(Lin)"}, Polar, 1e-15, true},
    {1, 5, 0, Unit, true, Unit, true, Unit, UnitFullScale, {"Поляр(Re/Im)", "Polar(Re/Im)"}, Polar, 1e-15, true},
}};

// The language is settled here for the life of the record; showing the texts in the other language
// takes a new record or fresh assignments.
TFormat::TFormat(TTrace* owner, const TFormatInfo& row, bool english)
    : TFObject(owner),
      ScaleDiv(row.ScaleDiv),
      ReferenceValue(row.ReferenceValue),
      ReferencePosition(row.ReferencePosition),
      ValueUnit(row.ValueUnit.Pick(english)),
      ValuePrefixed(row.ValuePrefixed),
      Value2Unit(row.Value2Unit.Pick(english)),
      Value2Prefixed(row.Value2Prefixed),
      ScaleUnit(row.ScaleUnit.Pick(english)),
      DivUnit(row.DivUnit.Pick(english)),
      Name(row.Name.Pick(english)),
      ChartKind(row.ChartKind),
      StepSize(row.StepSize),
      RelativeStep(row.RelativeStep) {}
