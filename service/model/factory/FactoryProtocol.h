#pragma once
// The factory acceptance protocol as data: the sixteen tests' rows of the protocol table
// with their fixed operation and limit texts, the first row of each test, and the report
// sections in the order they are written.

#include <array>
#include <string_view>

// The columns of the protocol table.
enum TFactoryColumn : int { fcName = 0, fcNumber = 1, fcLimit = 2, fcTestData = 3, fcConclusion = 4 };
inline constexpr int FactoryProtocolCols = 5;
inline constexpr int FactoryProtocolRows = 49;
inline constexpr int FactoryProtocolHeaderLines = 3;
inline constexpr int FactoryTestCount = 16;

// The first protocol row of each test, by test index (test number minus 1).
inline constexpr std::array<int, FactoryTestCount> FactoryProtocolRow{0,  1,  3,  6,  16, 18, 20, 22,
                                                                      24, 26, 30, 34, 37, 40, 42, 44};

// One row of the protocol table: the operation (column 0) and the limit (column 2), kept
// as they stand, trailing blanks included.
struct TFactoryProtocolText {
  std::string_view Name;
  std::string_view Limit;
};
extern const std::array<TFactoryProtocolText, FactoryProtocolRows> FactoryProtocolTexts;
extern const std::array<std::string_view, FactoryProtocolCols> FactoryProtocolTitles;

// The report's test sections in the order they are written and read: test 15 under "15a",
// the DAC codes of test 13 under "13a", test 16 under "15".
inline constexpr int FactorySectionCount = 16;
inline constexpr std::array<std::string_view, FactorySectionCount> FactoryReportSections{
    "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15a", "13a", "15"};
// The index of a section in that order, -1 for another name.
int FactorySectionIndex(std::string_view name);

// The header of the printed protocol, the product's name in quotes.
inline constexpr std::string_view FactoryHeaderText =
    "Протокол приемо-сдаточных испытаний измерителя комплексных коэффициентов передачи и отражения "
    "\"Квезо-716\"";
