#pragma once
// The verification items and the two summary pages as data: every item's clause, summary
// rows and report section, and the fixed texts of the primary and periodic summary grids
// in both languages. The sub-test pages find their summary rows here and nowhere else.

#include <array>
#include <string_view>
#include <utility>
#include <vector>

// One item of the verification method. A row of -1: the item is not part of that kind.
struct TVerificationItem {
  std::string_view Clause;
  std::string_view EnglishName;
  int PrimaryRow;
  int PeriodicRow;
  // The report section of its cells; empty for the inspection items, whose conclusions go
  // to "Report".
  std::string_view Section;
};

inline constexpr int VerificationItemCount = 17;
// Items 0 to 4 are inspections judged by the operator's clicks.
inline constexpr int InspectionItemCount = 5;
extern const std::array<TVerificationItem, VerificationItemCount> VerificationItems;

// The columns of both summary grids.
enum TSummaryColumn : int { scName = 0, scClause = 1, scLimit = 2, scTestData = 3, scConclusion = 4 };
inline constexpr int SummaryColumnCount = 5;
inline constexpr int PrimaryRowCount = 46;
inline constexpr int PeriodicRowCount = 32;

// A summary grid's fixed texts: column 0 row by row, the clause and limit columns as
// (row, text) pairs, the column titles.
struct TSummaryTexts {
  std::vector<std::string_view> Names;
  std::vector<std::pair<int, std::string_view>> Clauses;
  std::vector<std::pair<int, std::string_view>> Limits;
  std::array<std::string_view, SummaryColumnCount> Titles;
};

const TSummaryTexts& PrimarySummaryTexts(bool english);
const TSummaryTexts& PeriodicSummaryTexts(bool english);

// The conclusion words of a protocol in that language.
std::string_view PassWord(bool english);
std::string_view FailWord(bool english);

// The quoted model name in the Russian headers.
inline constexpr std::string_view PerfModelName = "\"Квезо-716/1\"";
